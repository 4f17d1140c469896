// A row as a change set with every column present, for the writes of whole
// rows (a server snapshot taken in, a conflict copy made).
#pragma once

#include "infrastructure/database/app_database_tables.h"

namespace corvane::whole_row {

#define CORVANE_COPY_COLUMN(field, sqlName, Type, columnRule, extra) set.field = row.field;

inline ProjectsCompanion changeSetOf(const Project& row)
{
    ProjectsCompanion set;
    CORVANE_PROJECTS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

inline ConversationsCompanion changeSetOf(const Conversation& row)
{
    ConversationsCompanion set;
    CORVANE_CONVERSATIONS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

inline DialogsCompanion changeSetOf(const Dialog& row)
{
    DialogsCompanion set;
    CORVANE_DIALOGS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

inline DialogVersionsCompanion changeSetOf(const DialogVersion& row)
{
    DialogVersionsCompanion set;
    CORVANE_DIALOG_VERSIONS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

inline SnippetsCompanion changeSetOf(const Snippet& row)
{
    SnippetsCompanion set;
    CORVANE_SNIPPETS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

#undef CORVANE_COPY_COLUMN

}  // namespace corvane::whole_row
