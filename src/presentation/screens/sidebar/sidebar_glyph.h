// The small pictures of the sidebar's header and quick actions, drawn with
// QPainter at any size: the menu and add marks, the grouping, priority,
// board and copy icons, the status filter's funnel and arrows, its check
// boxes, the ring of all five status colours, and the conflict copy's fork.
#pragma once

#include "presentation/widgets/glyph_item.h"

namespace corvane {

class SidebarGlyph : public corvane::GlyphItem {
    Q_OBJECT
    QML_ELEMENT
    // Kinds: "menu", "add", "category", "segment", "barChart", "kanban", "copyAll",
    // "filter", "arrowUp", "arrowDown", "checkBox", "checkBoxChecked", "statusRing", "split".

    // The ring's five colours, one per status in canonical order.
    Q_PROPERTY(QVariantList ringColors READ ringColorsVariant WRITE setRingColorsVariant NOTIFY ringColorsChanged)

public:
    explicit SidebarGlyph(QQuickItem* parent = nullptr);

    QList<QColor> ringColors() const { return ringColors_; }
    void setRingColors(const QList<QColor>& colors);
    QVariantList ringColorsVariant() const;
    void setRingColorsVariant(const QVariantList& colors);

    void paint(QPainter* painter) override;

protected:
    void paintGlyph(QPainter& painter) override;

signals:
    void ringColorsChanged();

private:
    QList<QColor> ringColors_;
};

// Five arcs of one ring in a box of this size, with gaps of 0.18 rad, the
// first starting just right of the top.
void paintAllStatusesRing(QPainter& painter, QSizeF box, const QList<QColor>& colors);

}  // namespace corvane
