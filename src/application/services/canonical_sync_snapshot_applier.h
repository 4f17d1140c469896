// Applies one change the server reports for an entity (a live snapshot or a
// deletion) to the library and decides what becomes of unsent local work on
// it: an older change is skipped, a confirmed deletion purges, a live change
// restores an entity deleted here, the server wins over project and snippet
// work, and task or prompt work is kept by a conflict copy or else staged
// for the user. Applying never records an outbox row of its own, except the
// rename that keeps two projects' names apart.
#pragma once

#include "application/services/local_delete_purge_service.h"
#include "core/utils/clock.h"
#include "core/utils/id_generator.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/sync/sync_pull_records.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

enum class SyncPullApplyDisposition { applied, stagedConflict, skippedStale, skippedUnsupported };

struct SyncPullApplyResult {
    SyncPullApplyDisposition disposition = SyncPullApplyDisposition::applied;

    static SyncPullApplyResult applied() { return {SyncPullApplyDisposition::applied}; }
    static SyncPullApplyResult stagedConflict() { return {SyncPullApplyDisposition::stagedConflict}; }
    static SyncPullApplyResult skippedStale() { return {SyncPullApplyDisposition::skippedStale}; }
    static SyncPullApplyResult skippedUnsupported() { return {SyncPullApplyDisposition::skippedUnsupported}; }

    bool operator==(const SyncPullApplyResult&) const = default;
};

// Receives what each purge leaves to do once the caller's transaction commits.
using SyncPurgeCallback = std::function<void(const LocalDeletePurgeResult&)>;

// What an applying job needs besides the connection: app-lifetime objects.
// `ids` makes the ids of conflict copies and of a project rename's outbox
// row; everything else the applier writes needs none.
struct SyncApplyContext {
    IdGenerator* ids = nullptr;
    const Clock* clock = nullptr;
};

// One change and who applies it.
struct SyncApplyRequest {
    QString accountId{};
    SyncPullChange change{};
    // This device: its id tells its own commits apart and names the source
    // of a conflict copy.
    QString deviceId{};
    std::optional<QString> deviceDisplayName{};
};

class CanonicalSyncSnapshotApplier {
public:
    CanonicalSyncSnapshotApplier(AppDatabase& db, LocalDeletePurgeService& purge, IdGenerator& ids,
                                 const Clock& clock = Clock::system())
        : db_(&db), purge_(&purge), context_{&ids, &clock}
    {
    }

    // In a transaction of its own; the purged prompts' files are deleted
    // after the commit, unless the applier was destroyed meanwhile.
    QCoro::Task<SyncPullApplyResult> applyChange(SyncApplyRequest request);

    // Inside the caller's transaction. A snapshot that does not fit raises
    // its JsonFormatError; database errors (a missing parent) propagate.
    static SyncPullApplyResult applyChangeInCurrentTransaction(SqlConnection& connection,
                                                               const SyncApplyContext& context,
                                                               const SyncApplyRequest& request,
                                                               const SyncPurgeCallback& onPurge);
    // The server's version replaces a project's or snippet's local work.
    static SyncPullApplyResult applyProjectSnippetRemoteWinsInCurrentTransaction(SqlConnection& connection,
                                                                                 const SyncApplyContext& context,
                                                                                 const QString& accountId,
                                                                                 const SyncPullChange& change,
                                                                                 const SyncPurgeCallback& onPurge);
    // Writes a project or snippet change (snapshot or deletion) without
    // touching its metadata or outbox rows.
    static void applyProjectSnippetCanonicalSnapshotInCurrentTransaction(SqlConnection& connection,
                                                                         const SyncApplyContext& context,
                                                                         const std::optional<QString>& accountId,
                                                                         const SyncPullChange& change,
                                                                         const SyncPurgeCallback& onPurge);

    // Tasks that unsent work here puts into the project, which the server
    // has deleted: kept in no project, and their waiting rows send them there.
    static void keepTasksMovedIntoDeletedProjectInCurrentTransaction(SqlConnection& connection,
                                                                     const SyncApplyContext& context,
                                                                     const QString& projectId);
    // Sends again, each marked as carrying no edit, the task's prompts that
    // the server holds and that have nothing waiting; returns their rows' ids.
    static QStringList resendPromptsOfTaskInCurrentTransaction(SqlConnection& connection,
                                                               const SyncApplyContext& context,
                                                               const QString& accountId, const QString& taskId);
    // Sends a prompt again with what it holds here, marked as carrying no edit.
    static void resendPromptInCurrentTransaction(SqlConnection& connection, const SyncApplyContext& context,
                                                 const QString& accountId, const QString& dialogId);
    // The error code that marks an outbox row sending again, unchanged, what
    // this device holds (a task kept in no project and its prompts).
    static inline const QString kUnchangedResend = QStringLiteral("unchanged_resend");

    SyncApplyContext context() const { return context_; }

private:
    AppDatabase* db_;
    LocalDeletePurgeService* purge_;
    SyncApplyContext context_;
    LifetimeGuard guard_;
};

}  // namespace corvane
