#include "presentation/widgets/dialog_prompt_menus.h"

#include "core/dialog_status.h"
#include "presentation/widgets/menu_placement.h"

namespace corvane {

DialogStatusMenuRequest::DialogStatusMenuRequest(QRectF bounds, QPointF pointer, QString currentStatus)
    : WorkspaceMenuRequest(DialogStatusMenu, kMenuKey, kBarrierLabel),
      bounds_(bounds),
      pointer_(pointer),
      current_(std::move(currentStatus))
{
}

QStringList DialogStatusMenuRequest::statuses() const
{
    return DialogStatus::canonicalOrder();
}

QRectF DialogStatusMenuRequest::cardRect(double, double) const
{
    return dialogStatusMenuRect(bounds_, pointer_);
}

DialogReorderMenuRequest::DialogReorderMenuRequest(QRectF anchor, bool canMoveUp, bool canMoveDown,
                                                   bool focusFirstOption)
    : WorkspaceMenuRequest(DialogReorderMenu, kMenuKey, kBarrierLabel),
      anchor_(anchor),
      canMoveUp_(canMoveUp),
      canMoveDown_(canMoveDown),
      focusFirstOption_(focusFirstOption)
{
}

int DialogReorderMenuRequest::initialFocusIndex() const
{
    if (!focusFirstOption_) {
        return -1;
    }
    if (canMoveUp_) {
        return 0;
    }
    return canMoveDown_ ? 1 : -1;
}

QRectF DialogReorderMenuRequest::cardRect(double windowWidth, double windowHeight) const
{
    return dialogReorderMenuRect(QSizeF(windowWidth, windowHeight), anchor_);
}

QCoro::Task<std::optional<QString>> showDialogStatusMenu(WorkspaceMenuHost* host, QRectF bounds, QPointF pointer,
                                                         QString currentStatus)
{
    const std::optional<QVariant> chosen = co_await WorkspaceMenuHost::open(
        host, std::make_unique<DialogStatusMenuRequest>(bounds, pointer, std::move(currentStatus)));
    if (!chosen || !chosen->canConvert<QString>()) {
        co_return std::nullopt;
    }
    co_return chosen->toString();
}

QCoro::Task<std::optional<DialogReorderAction::Value>> showDialogReorderMenu(WorkspaceMenuHost* host, QRectF anchor,
                                                                             bool canMoveUp, bool canMoveDown,
                                                                             bool focusFirstOption)
{
    const std::optional<QVariant> chosen = co_await WorkspaceMenuHost::open(
        host, std::make_unique<DialogReorderMenuRequest>(anchor, canMoveUp, canMoveDown, focusFirstOption));
    if (!chosen) {
        co_return std::nullopt;
    }
    co_return chosen->toInt() == DialogReorderAction::moveUp ? DialogReorderAction::moveUp
                                                              : DialogReorderAction::moveDown;
}

}  // namespace corvane
