// Killed at random moments by the conflict fork crash test: over the library
// it is given, again and again, the task gets an unsent local edit and then
// a newer version of it arrives from the server, which copies the task.
// After each change has committed it prints "FORKED <row version>".
#include "application/services/canonical_sync_snapshot_applier.h"
#include "application/services/local_delete_purge_service.h"
#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/conversation_repository.h"

#include <QtCore/QCoreApplication>
#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace corvane;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    AppDatabase db(QString::fromLocal8Bit(argv[1]));
    QCoro::waitFor(db.ready());
    IdGenerator ids;
    LocalDeletePurgeService purge(db, [](QStringList) -> QCoro::Task<> { co_return; });
    CanonicalSyncSnapshotApplier applier(db, purge, ids);
    const WriteContext context{&ids, &Clock::system()};
    for (qint64 version = 2; version < 10'000; ++version) {
        QCoro::waitFor(db.transaction([context, version](SqlConnection& c) {
            ConversationRepository::renameConversation(c, context, QStringLiteral("t1"),
                                                       QStringLiteral("Local edit %1").arg(version));
        }));
        OrderedJson snapshot = {{"title", toJsonString(QStringLiteral("Server %1").arg(version))},
                                {"projectId", "project_no_project"},
                                {"taskNotes", nullptr},
                                {"status", "OPEN"},
                                {"pinned", false},
                                {"priority", 3},
                                {"createdAt", 1},
                                {"updatedAt", version}};
        const SyncPullChange change = SyncPullChange::make(version, SyncEntityType::conversation, QStringLiteral("t1"),
                                                           QStringLiteral("update"), version, std::nullopt, snapshot);
        QCoro::waitFor(applier.applyChange({.accountId = QStringLiteral("acct"),
                                            .change = change,
                                            .deviceId = QStringLiteral("device-crash"),
                                            .deviceDisplayName = QStringLiteral("Crash box")}));
        std::printf("FORKED %lld\n", static_cast<long long>(version));
        std::fflush(stdout);
    }
    return 0;
}
