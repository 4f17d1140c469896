#include "presentation/widgets/date_group_bulk_context_menu.h"

#include "presentation/widgets/menu_placement.h"

namespace corvane {

DateGroupBulkMenuRequest::DateGroupBulkMenuRequest(QString itemKeyPrefix, QString menuKey, QPointF pointer,
                                                   DateGroupBulkMenuLabels labels)
    : WorkspaceMenuRequest(BulkMenu, std::move(menuKey), QString()),
      prefix_(std::move(itemKeyPrefix)),
      pointer_(pointer),
      labels_(std::move(labels))
{
}

QRectF DateGroupBulkMenuRequest::cardRect(double windowWidth, double windowHeight) const
{
    return dateGroupBulkMenuRect(QSizeF(windowWidth, windowHeight), pointer_);
}

QCoro::Task<std::optional<DateGroupBulkMenuSelection::Value>> showDateGroupBulkContextMenu(
    WorkspaceMenuHost* host, QString itemKeyPrefix, QString menuKey, QPointF scenePointer,
    DateGroupBulkMenuLabels labels)
{
    const std::optional<QVariant> chosen = co_await WorkspaceMenuHost::open(
        host, std::make_unique<DateGroupBulkMenuRequest>(std::move(itemKeyPrefix), std::move(menuKey),
                                                         scenePointer, std::move(labels)));
    if (!chosen) {
        co_return std::nullopt;
    }
    co_return chosen->toInt() > 0 ? DateGroupBulkMenuSelection::collapseAll : DateGroupBulkMenuSelection::expandAll;
}

}  // namespace corvane
