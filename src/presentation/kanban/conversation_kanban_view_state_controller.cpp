/*
 * Keeps one board view state in memory and writes it to the store with a delay: an accepted update
 * replaces the state and restarts a timer, and the timeout starts a detached write of whatever is
 * current by then. A restore reads the store asynchronously and gives way to an update accepted
 * before the read finished. Disposal stops the timer and ends the lifetime guard, after which
 * updates are refused and a restore still waiting drops its result.
 */
#include "presentation/kanban/conversation_kanban_view_state_controller.h"

#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "presentation/kanban/conversation_kanban_view_preferences_store.h"

namespace corvane {

namespace {

// Both arguments are values, so the coroutine owns them across its suspension.
QCoro::Task<> writeState(std::shared_ptr<ConversationKanbanViewPreferencesStore> store,
                         ConversationKanbanViewState state)
{
    co_await store->write(std::move(state));
}

}  // namespace

ConversationKanbanViewStateController::ConversationKanbanViewStateController(
    std::shared_ptr<ConversationKanbanViewPreferencesStore> store, TimerFactory& timers, QObject* parent)
    : QObject(parent), store_(std::move(store)), saveTimer_(timers.createTimer(true))
{
    connect(saveTimer_.get(), &AppTimer::timeout, this, &ConversationKanbanViewStateController::save);
}

ConversationKanbanViewStateController::~ConversationKanbanViewStateController()
{
    dispose();
}

bool ConversationKanbanViewStateController::update(const ConversationKanbanViewState& state)
{
    if (state == state_ || !guard_.alive()) {
        return false;
    }
    changedSinceCreation_ = true;
    state_ = state;
    saveTimer_->stop();
    saveTimer_->start(saveDelayMs);
    return true;
}

void ConversationKanbanViewStateController::save()
{
    // The store is shared with the write, so it outlives a disposed controller.
    runDetached(writeState(store_, state_), QStringLiteral("save the board's view state"));
}

QCoro::Task<bool> ConversationKanbanViewStateController::restore()
{
    const LifetimeToken alive = guard_.token();
    std::shared_ptr<ConversationKanbanViewPreferencesStore> store = store_;
    ConversationKanbanViewState read = co_await store->read();
    // alive is tested first because the other operands read members, which may be gone after the
    // wait.
    if (!alive || changedSinceCreation_ || read == state_) {
        co_return false;
    }
    state_ = std::move(read);
    emit restored();
    co_return true;
}

QCoro::Task<> ConversationKanbanViewStateController::flush()
{
    saveTimer_->stop();
    co_await writeState(store_, state_);
}

void ConversationKanbanViewStateController::dispose()
{
    if (saveTimer_) {
        saveTimer_->stop();
    }
    guard_.end();
}

}  // namespace corvane
