// Where the board's view state is kept between runs: its JSON text under
// "workspace.kanbanViewState"; when that gives nothing usable, the modes of
// the two older keys.
#pragma once

#include "presentation/kanban/conversation_kanban_view_state.h"

#include <qcoro/qcorotask.h>

namespace corvane {

class PreferencesStore;

class ConversationKanbanViewPreferencesStore {
public:
    virtual ~ConversationKanbanViewPreferencesStore() = default;
    // Never fails: damaged values give their defaults.
    virtual QCoro::Task<ConversationKanbanViewState> read() = 0;
    // Throws when the preferences could not be written.
    virtual QCoro::Task<void> write(ConversationKanbanViewState state) = 0;
};

class SharedPreferencesConversationKanbanViewPreferencesStore final : public ConversationKanbanViewPreferencesStore {
public:
    static constexpr const char* viewStateKey = "workspace.kanbanViewState";
    static constexpr const char* olderGroupingKey = "workspace.kanbanGrouping";
    static constexpr const char* olderSortKey = "workspace.kanbanSort";

    // The preferences must outlive this store.
    explicit SharedPreferencesConversationKanbanViewPreferencesStore(PreferencesStore& preferences);

    QCoro::Task<ConversationKanbanViewState> read() override;
    QCoro::Task<void> write(ConversationKanbanViewState state) override;

private:
    PreferencesStore& preferences_;
};

}  // namespace corvane
