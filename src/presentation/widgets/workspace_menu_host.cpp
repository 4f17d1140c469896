/*
 * Shows one menu at a time and hands its answer back to the opener. open() dismisses whatever is
 * showing, makes the new request current and suspends on the request's future. Choosing and
 * dismissing both end in the request's finish(), whose finished signal calls release() to clear
 * current and delete the request later. A right press outside the card is replayed into the window
 * one frame after the menu has closed.
 */
#include "presentation/widgets/workspace_menu_host.h"

#include "presentation/widgets/anchored_dropdown_menu.h"
#include "presentation/widgets/conversation_context_menu.h"
#include "presentation/widgets/date_group_bulk_context_menu.h"
#include "presentation/widgets/dialog_prompt_menus.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPointingDevice>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <qcoro/qcorofuture.h>

namespace corvane {

WorkspaceMenuRequest::WorkspaceMenuRequest(Kind kind, QString menuKey, QString barrierLabel)
    : kind_(kind),
      menuKey_(std::move(menuKey)),
      barrierLabel_(std::move(barrierLabel))
{
}

WorkspaceMenuRequest::~WorkspaceMenuRequest() = default;

AnchoredDropdownRequest* WorkspaceMenuRequest::asDropdown()
{
    // The cast goes by the object's actual class and never looks at kind_; the accessors below
    // work the same way.
    return qobject_cast<AnchoredDropdownRequest*>(this);
}

DateGroupBulkMenuRequest* WorkspaceMenuRequest::asBulkMenu()
{
    return qobject_cast<DateGroupBulkMenuRequest*>(this);
}

ConversationContextMenuRequest* WorkspaceMenuRequest::asConversationMenu()
{
    return qobject_cast<ConversationContextMenuRequest*>(this);
}

DialogStatusMenuRequest* WorkspaceMenuRequest::asDialogStatusMenu()
{
    return qobject_cast<DialogStatusMenuRequest*>(this);
}

DialogReorderMenuRequest* WorkspaceMenuRequest::asDialogReorderMenu()
{
    return qobject_cast<DialogReorderMenuRequest*>(this);
}

void WorkspaceMenuRequest::choose(const QVariant& value)
{
    // Even an invalid QVariant counts as a choice here, since it arrives wrapped in a filled
    // optional, unlike the nullopt of a dismissal.
    finish(value);
}

WorkspaceMenuHost::WorkspaceMenuHost(TimerFactory& timers, QObject* parent)
    : QObject(parent), timers_(timers), frames_(timers)
{
}

WorkspaceMenuHost::~WorkspaceMenuHost()
{
    // Must happen while the finished connection still works: QObject's destructor drops
    // connections before it deletes children, so release() would no longer run.
    dispose();
}

QCoro::Task<std::optional<QVariant>> WorkspaceMenuHost::open(WorkspaceMenuHost* host,
                                                             std::unique_ptr<WorkspaceMenuRequest> request)
{
    if (!host || host->disposed_) {
        co_return std::nullopt;
    }
    // Taken before anything can close or delete the request. The wait below then depends on
    // neither the host nor the request.
    const QFuture<std::optional<QVariant>> result = request->result();
    // Has to come before current_ is set, or it would dismiss the new request instead of the old
    // one.
    host->dismissCurrent();
    WorkspaceMenuRequest* shown = request.release();
    shown->setParent(host);
    host->current_ = shown;
    connect(shown, &WorkspaceMenuRequest::finished, host, [host, shown] { host->release(shown); });
    emit host->currentChanged();
    const std::optional<QVariant> chosen = co_await result;
    co_return chosen;
}

void WorkspaceMenuHost::release(WorkspaceMenuRequest* request)
{
    if (current_ == request) {
        current_ = nullptr;
        emit currentChanged();
    }
    // The view may still be handling the event that closed it.
    request->deleteLater();
}

void WorkspaceMenuHost::dismissCurrent()
{
    if (current_) {
        current_->dismiss();
    }
}

void WorkspaceMenuHost::dismissWithSecondaryPress(QQuickItem* layer, QPointF scenePoint)
{
    // Taken first: closing the menu takes the layer out of the window.
    QPointer<QQuickWindow> window = layer ? layer->window() : nullptr;
    dismissCurrent();
    if (!window || disposed_) {
        return;
    }
    // The window is held by QPointer because it may be destroyed before the frame comes, or by the
    // handlers of the press, hence the second check before the release.
    frames_.scheduleAfterFrame([window, scenePoint] {
        if (!window) {
            return;
        }
        const QPointF global = window->mapToGlobal(scenePoint);
        QMouseEvent press(QEvent::MouseButtonPress, scenePoint, scenePoint, global, Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        if (!window) {
            return;
        }
        QMouseEvent release(QEvent::MouseButtonRelease, scenePoint, scenePoint, global, Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
    });
}

void WorkspaceMenuHost::dispose()
{
    if (disposed_) {
        return;
    }
    // Set before dismissing, so that code reacting to the close cannot open another menu.
    disposed_ = true;
    dismissCurrent();
}

}  // namespace corvane
