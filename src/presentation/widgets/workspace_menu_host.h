// The one layer the workspace's menus open in. An opener hands the host a
// request (what the menu shows and where) and awaits its choice; the
// layer's view shows the host's current request and closes it with a value
// or with nothing. One menu is open at a time.
#pragma once

#include "core/utils/clock.h"
#include "core/utils/frame_scheduler.h"
#include "presentation/widgets/workspace_request.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QQuickItem;

namespace corvane {

class AnchoredDropdownRequest;
class ConversationContextMenuRequest;
class DateGroupBulkMenuRequest;
class DialogReorderMenuRequest;
class DialogStatusMenuRequest;

// One open menu. The view reads its kind and calls choose() or dismiss().
class WorkspaceMenuRequest : public corvane::WorkspaceRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the menu openers")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString menuKey READ menuKey CONSTANT)
    Q_PROPERTY(QString barrierLabel READ barrierLabel CONSTANT)
    // The layer passes presses outside the card through instead of absorbing them.
    Q_PROPERTY(bool passesOutsidePresses READ passesOutsidePresses CONSTANT)
    // The request as its kind, for the view that shows it; null for another kind.
    Q_MOC_INCLUDE("presentation/widgets/anchored_dropdown_menu.h")
    Q_MOC_INCLUDE("presentation/widgets/conversation_context_menu.h")
    Q_MOC_INCLUDE("presentation/widgets/date_group_bulk_context_menu.h")
    Q_MOC_INCLUDE("presentation/widgets/dialog_prompt_menus.h")
    Q_PROPERTY(corvane::AnchoredDropdownRequest* asDropdown READ asDropdown CONSTANT)
    Q_PROPERTY(corvane::DateGroupBulkMenuRequest* asBulkMenu READ asBulkMenu CONSTANT)
    Q_PROPERTY(corvane::ConversationContextMenuRequest* asConversationMenu READ asConversationMenu CONSTANT)
    Q_PROPERTY(corvane::DialogStatusMenuRequest* asDialogStatusMenu READ asDialogStatusMenu CONSTANT)
    Q_PROPERTY(corvane::DialogReorderMenuRequest* asDialogReorderMenu READ asDialogReorderMenu CONSTANT)

public:
    enum Kind { Dropdown, Surface, BulkMenu, ConversationMenu, DialogStatusMenu, DialogReorderMenu };
    Q_ENUM(Kind)

    WorkspaceMenuRequest(Kind kind, QString menuKey, QString barrierLabel);
    ~WorkspaceMenuRequest() override;

    Kind kind() const { return kind_; }
    QString menuKey() const { return menuKey_; }
    QString barrierLabel() const { return barrierLabel_; }
    virtual bool passesOutsidePresses() const { return false; }
    AnchoredDropdownRequest* asDropdown();
    DateGroupBulkMenuRequest* asBulkMenu();
    ConversationContextMenuRequest* asConversationMenu();
    DialogStatusMenuRequest* asDialogStatusMenu();
    DialogReorderMenuRequest* asDialogReorderMenu();

    // Where the card sits in a window of this size.
    Q_INVOKABLE virtual QRectF cardRect(double windowWidth, double windowHeight) const = 0;

    // Closes the menu with a value.
    Q_INVOKABLE void choose(const QVariant& value);

private:
    Kind kind_;
    QString menuKey_;
    QString barrierLabel_;
};

class WorkspaceMenuHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(corvane::WorkspaceMenuRequest* current READ current NOTIFY currentChanged)

public:
    explicit WorkspaceMenuHost(TimerFactory& timers = TimerFactory::system(), QObject* parent = nullptr);
    ~WorkspaceMenuHost() override;

    WorkspaceMenuRequest* current() const { return current_; }
    TimerFactory& timers() const { return timers_; }
    FrameScheduler& frames() { return frames_; }

    // Shows the request (closing any open menu without a choice) and
    // completes with its choice; at once with nothing once disposed.
    // The host must outlive the call's start only; the result arrives
    // even when the host is gone (as nothing).
    static QCoro::Task<std::optional<QVariant>> open(WorkspaceMenuHost* host,
                                                     std::unique_ptr<WorkspaceMenuRequest> request);

    // A right press on the layer: the menu closes without a choice and,
    // after the frame, the press and its release reach the window at the
    // same point, so whatever lies beneath gets its own right click.
    Q_INVOKABLE void dismissWithSecondaryPress(QQuickItem* layer, QPointF scenePoint);
    // Closes the open menu, if any, without a choice.
    Q_INVOKABLE void dismissCurrent();

    // Ends the open menu with nothing; nothing opens afterwards.
    void dispose();
    bool isDisposed() const { return disposed_; }

signals:
    void currentChanged();

private:
    void release(WorkspaceMenuRequest* request);

    TimerFactory& timers_;
    FrameScheduler frames_;
    WorkspaceMenuRequest* current_ = nullptr;
    bool disposed_ = false;
};

}  // namespace corvane
