#include "presentation/kanban/conversation_kanban_view_preferences_store.h"

#include "infrastructure/preferences/preferences_store.h"

#include <stdexcept>

namespace corvane {

SharedPreferencesConversationKanbanViewPreferencesStore::SharedPreferencesConversationKanbanViewPreferencesStore(
    PreferencesStore& preferences)
    : preferences_(preferences)
{
}

QCoro::Task<ConversationKanbanViewState> SharedPreferencesConversationKanbanViewPreferencesStore::read()
{
    // The older keys read by the same rules as the JSON's mode keys.
    OrderedJson older = OrderedJson::object();
    if (const auto grouping = preferences_.getString(QString::fromLatin1(olderGroupingKey))) {
        older["groupingMode"] = toJsonString(*grouping);
    }
    if (const auto sort = preferences_.getString(QString::fromLatin1(olderSortKey))) {
        older["orderMode"] = toJsonString(*sort);
    }
    const ConversationKanbanViewState fallback = ConversationKanbanViewState::fromJson(older);
    const std::optional<QString> text = preferences_.getString(QString::fromLatin1(viewStateKey));
    if (!text || text->isEmpty()) {
        co_return fallback;
    }
    const std::optional<OrderedJson> json = tryParseJson(text->toUtf8());
    if (!json || !json->is_object()) {
        co_return fallback;
    }
    co_return ConversationKanbanViewState::fromJson(*json);
}

QCoro::Task<void> SharedPreferencesConversationKanbanViewPreferencesStore::write(ConversationKanbanViewState state)
{
    // Copied now: the store must not be touched after the suspension.
    const std::string path = preferences_.filePath().toStdString();
    // Bound first: g++ 12 may destroy temporaries of a co_await expression twice.
    const QFuture<bool> written =
        preferences_.setString(QString::fromLatin1(viewStateKey), QString::fromUtf8(dumpJson(state.toJson())));
    if (!co_await written) {
        throw std::runtime_error("Could not save the board's view to " + path);
    }
}

}  // namespace corvane
