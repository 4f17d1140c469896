// The small pictures of the search controls, drawn with QPainter at any
// size: the magnifier, the close cross, the tag, the up and down arrows,
// the add circle, the check mark and the folder.
#pragma once

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class SearchGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // "search", "close", "tag", "arrowUp", "arrowDown", "addCircle", "check", "folder", "plus", "edit".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit SearchGlyph(QQuickItem* parent = nullptr);

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QString kind_;
    QColor color_ = Qt::black;
};

}  // namespace corvane
