// Data access for tags and their links to prompts: a prompt's tags, replacing
// them by names (finding or creating each tag by its key), pruning unused
// tags, and the watched list of tags in use. Opens no transaction.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class TagRepository {
public:
    TagRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock = Clock::system())
        : db_(db), context_{&ids, &clock}
    {
    }

    QCoro::Task<std::vector<Tag>> dialogTagsForDialog(QString dialogId);
    QCoro::Task<> replaceDialogTags(QString dialogId, QStringList tagNames);
    // Without candidates every unlinked tag goes; with them only those among them.
    QCoro::Task<> pruneOrphanedTags(std::optional<QStringList> candidateTagIds = std::nullopt);
    QCoro::Task<QSet<QString>> tagIdsForDialogIds(QStringList dialogIds);
    std::unique_ptr<WatchedQuery<std::vector<Tag>>> watchActiveTags(const std::optional<QString>& projectId,
                                                                     const QString& filter);

    // Inside the caller's job or transaction.
    static std::vector<Tag> dialogTagsForDialog(SqlConnection& connection, const QString& dialogId);
    static void replaceDialogTags(SqlConnection& connection, const WriteContext& context, const QString& dialogId,
                                  const QStringList& tagNames);
    static void pruneOrphanedTags(SqlConnection& connection, const std::optional<QStringList>& candidateTagIds);
    static QSet<QString> tagIdsForDialogIds(SqlConnection& connection, const QStringList& dialogIds);
    static std::vector<Tag> activeTags(SqlConnection& connection, const std::optional<QString>& projectId,
                                       const QString& filter);

    const WriteContext& context() const { return context_; }

private:
    static QString ensureTag(SqlConnection& connection, const WriteContext& context, const QString& name);

    AppDatabase& db_;
    WriteContext context_;
};

}  // namespace corvane
