// The small pictures of the sidebar's header and quick actions, drawn with
// QPainter at any size: the menu and add marks, the grouping, priority,
// board and copy icons, the status filter's funnel and arrows, its check
// boxes, and the ring of all five status colours.
#pragma once

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class SidebarGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // "menu", "add", "category", "segment", "barChart", "kanban", "copyAll",
    // "filter", "arrowUp", "arrowDown", "checkBox", "checkBoxChecked", "statusRing".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The ring's five colours, one per status in canonical order.
    Q_PROPERTY(QVariantList ringColors READ ringColorsVariant WRITE setRingColorsVariant NOTIFY ringColorsChanged)

public:
    explicit SidebarGlyph(QQuickItem* parent = nullptr);

    QString kind() const { return kind_; }
    void setKind(const QString& kind);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QList<QColor> ringColors() const { return ringColors_; }
    void setRingColors(const QList<QColor>& colors);
    QVariantList ringColorsVariant() const;
    void setRingColorsVariant(const QVariantList& colors);

    void paint(QPainter* painter) override;

signals:
    void kindChanged();
    void colorChanged();
    void ringColorsChanged();

private:
    QString kind_;
    QColor color_ = Qt::black;
    QList<QColor> ringColors_;
};

// Five arcs of one ring in a box of this size, with gaps of 0.18 rad, the
// first starting just right of the top.
void paintAllStatusesRing(QPainter& painter, QSizeF box, const QList<QColor>& colors);

}  // namespace corvane
