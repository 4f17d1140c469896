// Holds the board's current view state for the workspace and writes it
// 180 ms after its last change; a restore that lands after the first change
// is dropped so it never overwrites what the user did meanwhile.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "presentation/kanban/conversation_kanban_view_state.h"

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <memory>

namespace corvane {

class AppTimer;
class ConversationKanbanViewPreferencesStore;
class TimerFactory;

class ConversationKanbanViewStateController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 saveDelayMs = 180;

    ConversationKanbanViewStateController(std::shared_ptr<ConversationKanbanViewPreferencesStore> store,
                                          TimerFactory& timers, QObject* parent = nullptr);
    ~ConversationKanbanViewStateController() override;

    const ConversationKanbanViewState& state() const { return state_; }

    // False (and nothing else) for a state equal to the current one.
    bool update(const ConversationKanbanViewState& state);
    // True when the stored state became current (nothing changed before it
    // was read, and it differs).
    QCoro::Task<bool> restore();
    // Writes the current state now, changed or not.
    QCoro::Task<> flush();
    // Drops a pending save without writing.
    void dispose();

signals:
    // The current state was replaced by a restore.
    void restored();

private:
    void save();

    std::shared_ptr<ConversationKanbanViewPreferencesStore> store_;
    std::unique_ptr<AppTimer> saveTimer_;
    ConversationKanbanViewState state_;
    bool changedSinceCreation_ = false;
    LifetimeGuard guard_;
};

}  // namespace corvane
