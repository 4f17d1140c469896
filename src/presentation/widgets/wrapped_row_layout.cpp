/*
 * Wraps visible children onto aligned rows in two stages. Changes to children, width, spacing or
 * alignment only request a polish; updatePolish() then collects the visible children's sizes, has
 * wrapRows() compute positions from them and writes those back along with the implicit size.
 * wrapRows() knows nothing of items, so it can be used on plain sizes.
 */
#include "presentation/widgets/wrapped_row_layout.h"

#include <algorithm>

namespace corvane {

WrappedRows wrapRows(const std::vector<QSizeF>& sizes, double width, double spacing, double rowSpacing,
                     WrappedRowAlignment alignment)
{
    WrappedRows out;
    out.positions.resize(sizes.size());
    double top = 0;
    size_t first = 0;
    while (first < sizes.size()) {
        // The run of boxes that fits on this row (at least one).
        size_t end = first + 1;
        double rowWidth = sizes[first].width();
        double rowHeight = sizes[first].height();
        // With width 100 and spacing 10, boxes of 40, 50 and 30 break after the second: 40 + 10 +
        // 50 = 100 fits, a further 10 + 30 does not. The small tolerance keeps rounding from
        // wrapping an exact fit.
        while (end < sizes.size() && rowWidth + spacing + sizes[end].width() <= width + 1e-9) {
            rowWidth += spacing + sizes[end].width();
            rowHeight = std::max(rowHeight, sizes[end].height());
            ++end;
        }
        // Clamped so that a box wider than the layout starts at 0 instead of a negative x. A row
        // of 80 in a width of 100 starts at 20 when right-aligned, at 10 when centred.
        const double free = std::max(0.0, width - rowWidth);
        double x = alignment == WrappedRowAlignment::right    ? free
                   : alignment == WrappedRowAlignment::center ? free / 2
                                                              : 0.0;
        for (size_t i = first; i < end; ++i) {
            out.positions[i] = QPointF(x, top);
            x += sizes[i].width() + spacing;
        }
        out.widestRow = std::max(out.widestRow, rowWidth);
        // Leaves out the spacing after the last row: rows of 20 and 30 with rowSpacing 5 give 55.
        // No boxes give 0.
        out.height = top + rowHeight;
        top += rowHeight + rowSpacing;
        first = end;
    }
    return out;
}

WrappedRowLayout::WrappedRowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void WrappedRowLayout::setSpacing(double spacing)
{
    if (spacing == spacing_) return;
    spacing_ = spacing;
    emit spacingChanged();
    relayout();
}

void WrappedRowLayout::setRowSpacing(double spacing)
{
    if (spacing == rowSpacing_) return;
    rowSpacing_ = spacing;
    emit rowSpacingChanged();
    relayout();
}

void WrappedRowLayout::setAlignment(int alignment)
{
    if (alignment == alignment_) return;
    alignment_ = alignment;
    emit alignmentChanged();
    relayout();
}

void WrappedRowLayout::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemChildAddedChange) {
        watch(data.item);
        relayout();
    } else if (change == ItemChildRemovedChange) {
        // A removed child can live on under another parent, where its changes must not trigger
        // this layout.
        disconnect(data.item, nullptr, this, nullptr);
        relayout();
    }
    QQuickItem::itemChange(change, data);
}

void WrappedRowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height plays no part in the placement, so a change of height alone needs no new pass.
    if (newGeometry.width() != oldGeometry.width()) relayout();
}

void WrappedRowLayout::watch(QQuickItem* child)
{
    connect(child, &QQuickItem::widthChanged, this, &WrappedRowLayout::relayout);
    connect(child, &QQuickItem::heightChanged, this, &WrappedRowLayout::relayout);
    connect(child, &QQuickItem::visibleChanged, this, &WrappedRowLayout::relayout);
}

void WrappedRowLayout::relayout()
{
    // Once per frame, however many children changed.
    polish();
}

void WrappedRowLayout::updatePolish()
{
    std::vector<QQuickItem*> shown;
    std::vector<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        if (!child->isVisible()) continue;
        shown.push_back(child);
        sizes.emplace_back(child->width(), child->height());
    }
    // Right wins if both flags are set; a value with neither flag falls back to left.
    const WrappedRowAlignment alignment = (alignment_ & Qt::AlignRight)     ? WrappedRowAlignment::right
                                          : (alignment_ & Qt::AlignHCenter) ? WrappedRowAlignment::center
                                                                            : WrappedRowAlignment::left;
    const WrappedRows rows = wrapRows(sizes, width(), spacing_, rowSpacing_, alignment);
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i]->setPosition(rows.positions[i]);
    }
    // Without an explicit width this also changes the width and so requests another pass. Starting
    // from width 0, boxes of 40, 50 and 30 each get their own row, and the item settles at 50.
    setImplicitWidth(rows.widestRow);
    setImplicitHeight(rows.height);
}

}  // namespace corvane
