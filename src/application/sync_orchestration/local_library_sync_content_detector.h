// Whether the local library holds anything worth syncing: its active
// projects (the default one never counts), tasks, their prompts and
// snippets. Entities waiting for a delete still count.
#pragma once

#include "infrastructure/database/app_database.h"

#include <QtCore/QtGlobal>
#include <qcoro/qcorotask.h>

namespace corvane {

struct LocalLibrarySyncContentSummary {
    qint64 activeProjects = 0;
    qint64 activeConversations = 0;
    qint64 activeDialogs = 0;
    qint64 activeSnippets = 0;

    bool hasSyncRelevantData() const
    {
        return activeProjects + activeConversations + activeDialogs + activeSnippets > 0;
    }
    bool operator==(const LocalLibrarySyncContentSummary&) const = default;
};

class LocalLibrarySyncContentDetector {
public:
    explicit LocalLibrarySyncContentDetector(AppDatabase& db) : db_(db) {}

    static LocalLibrarySyncContentSummary summarize(SqlConnection& connection);
    QCoro::Task<LocalLibrarySyncContentSummary> summarize();

private:
    AppDatabase& db_;
};

}  // namespace corvane
