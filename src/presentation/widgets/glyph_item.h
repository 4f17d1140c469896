// A small picture drawn with QPainter at any size on a 24-unit grid. Each
// surface derives one and draws its own shapes by name; the kind, the colour
// and the scaling live here once.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QPen>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class GlyphItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit GlyphItem(QQuickItem* parent = nullptr, double strokeWidth = 2.0);

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    // Centres the largest square, scales it to 24 units and sets a round pen
    // of the glyph's colour before the shape is drawn.
    void paint(QPainter* painter) override;

signals:
    void kindChanged();
    void colorChanged();

protected:
    // Draws the shape named by kind() on the 24-unit grid.
    virtual void paintGlyph(QPainter& painter);
    QPen strokePen(double width) const;
    bool is(const char* kind) const { return kind_ == QLatin1String(kind); }

private:
    QString kind_;
    QColor color_ = Qt::black;
    double strokeWidth_;
};

}  // namespace corvane
