// The drawer's small pictures, drawn with QPainter at any size: the row
// icons inside their badges, the chevrons, the drop-down arrow, the
// "blocked" mark of "no wallpaper" and the sync button's refresh arrow;
// the account screens use its lock, log-in and log-out marks.
#pragma once

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class DrawerGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit DrawerGlyph(QQuickItem* parent = nullptr);

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void kindChanged();
    void colorChanged();

private:
    QString kind_;
    QColor color_ = Qt::black;
};

}  // namespace corvane
