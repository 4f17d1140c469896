/*
 * Builds string keys for search hits, with a prefix for each kind so that equal ids stay apart.
 */
#include "domain/models/search_models.h"

namespace corvane {

QString DialogSearchResult::stableKey() const
{
    return dialogId ? QStringLiteral("dialog:") + *dialogId : QStringLiteral("conversation:") + conversationId;
}

QString SnippetSearchResult::stableKey() const
{
    return QStringLiteral("snippet:") + snippetId;
}

}  // namespace corvane
