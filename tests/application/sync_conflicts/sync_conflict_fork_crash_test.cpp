// A child process copies conflicting tasks over and over and is killed with
// SIGKILL at random moments. Whenever it died, the library opened again holds
// a completed fork job for every copy and a copy for every completed job,
// each copy complete (its prompts, versions, tag links) with its creates in
// the outbox, and the same change arriving again makes no second copy.
#include "application/services/canonical_sync_snapshot_applier.h"
#include "application/services/local_delete_purge_service.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "support/test_helpers.h"

#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace corvane;
using namespace corvane::testing;

namespace {

// A few trials in the normal run; CORVANE_CRASH_TRIALS asks for more.
int trialCount()
{
    // The Qt call gives 0 for a variable that is unset or not a number, so those cases, like zero
    // and negative values, fall back to 3.
    const int asked = qEnvironmentVariableIntValue("CORVANE_CRASH_TRIALS");
    return asked > 0 ? asked : 3;
}

// Builds the library a trial starts from: task t1 with 20 prompts, each with 10 versions and one
// tag link. The test's expected counts of 20 creates and 200 versions per copy come from these
// loops, so change them together.
void seed(const QString& path)
{
    AppDatabase db(path);
    await(db.ready());
    await(db.transaction([](SqlConnection& c) {
        c.insert(ConversationsCompanion::insert(QStringLiteral("t1"), QStringLiteral("project_no_project"), 1, 1, 1));
        c.insert(TagsCompanion::insert(QStringLiteral("tag"), QStringLiteral("tag"), QStringLiteral("tag"), 1, 1));
        for (int p = 0; p < 20; ++p) {
            const QString dialog = QStringLiteral("d%1").arg(p);
            DialogsCompanion row = DialogsCompanion::insert(dialog, QStringLiteral("t1"), 1, 1);
            row.draftText = QStringLiteral("words of prompt %1").arg(p);
            row.sortOrder = p;
            c.insert(row);
            for (int v = 1; v <= 10; ++v) {
                // The version id contains the prompt's id, as in "d3-v7", which keeps it unique
                // across prompts.
                c.insert(DialogVersionsCompanion::insert(dialog + QStringLiteral("-v%1").arg(v), dialog, v,
                                                         QStringLiteral("version %1").arg(v),
                                                         QStringLiteral("MANUAL_SAVE_VERSION"), 1));
            }
            c.insert(DialogTagsCompanion::insert(dialog, QStringLiteral("tag"), 1));
        }
        // Records server version 1 as the last one known for t1, so the helper's first change,
        // version 2, counts as newer.
        c.execute(QStringLiteral("INSERT INTO entity_sync_meta (entity_type, entity_id, account_id, "
                                 "last_known_server_row_version, updated_at) VALUES ('conversation', 't1', 'acct', 1, 1)"),
                  {}, {QStringLiteral("entity_sync_meta")});
    }));
    // Closed before the helper process opens the same file.
    db.close();
}

// Runs the helper until it has printed `lines` lines, then kills it; the
// highest row version it reported as committed.
qint64 runUntilKilled(const QString& path, int lines)
{
    QProcess helper;
    // The directory is a string literal macro from the build, joined to the file name at compile
    // time.
    helper.setProgram(QStringLiteral(CORVANE_TEST_BIN_DIR "/conflict_fork_crash_helper"));
    helper.setArguments({path});
    helper.start();
    EXPECT_TRUE(helper.waitForStarted());
    qint64 reported = 0;
    int read = 0;
    // Ends after the wanted number of lines, when the helper has exited, or when no output comes
    // for 10 seconds. If nothing was read by then, the result stays 0 and the caller's assertion
    // stops the test.
    while (read < lines && helper.state() == QProcess::Running) {
        if (!helper.canReadLine() && !helper.waitForReadyRead(10000)) {
            break;
        }
        // Several lines can arrive in one read; the second condition stops at the wanted count so
        // that the kill isn't put off.
        while (helper.canReadLine() && read < lines) {
            // "FORKED 7" is split at the space and gives 7; text that is no number gives 0.
            reported = QString::fromUtf8(helper.readLine()).trimmed().section(QLatin1Char(' '), 1).toLongLong();
            ++read;
        }
    }
    // A helper that has ended has no id: kill(0) would hit this whole process group.
    if (const qint64 pid = helper.processId(); pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    // The helper must be gone before the caller opens the library, and the rest of its output is
    // then there to read.
    helper.waitForFinished();
    // The helper may have committed and printed more before the signal hit. Its versions only
    // rise, so the last line read is the highest.
    while (helper.canReadLine()) {
        reported = QString::fromUtf8(helper.readLine()).trimmed().section(QLatin1Char(' '), 1).toLongLong();
    }
    return reported;
}

// The query must name its number n and must return a row, because the first row is used unchecked.
// COUNT(*) without grouping gives one even when nothing matches.
qint64 integer(AppDatabase& db, const QString& sql)
{
    return await(db.execute([sql](SqlConnection& c) { return c.selectFirst(sql)->integer(QStringLiteral("n")); }));
}

// How many copies exist depends on when the kill hit, so the checks compare counts with each other
// or with multiples of the copies found, not with fixed totals.
TEST(ConflictForkCrashTest, AKilledForkLeavesEveryCopyWholeAndNeverCopiesTwice)
{
    for (int trial = 0; trial < trialCount(); ++trial) {
        SCOPED_TRACE(trial);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("library.sqlite"));
        seed(path);
        // Gives 1 to 6 lines, so at least one fork is reported before the kill.
        const qint64 reported = runUntilKilled(path, 1 + int(QRandomGenerator::global()->bounded(6)));
        // Zero would mean that no fork was reported, and the checks below would have nothing to
        // prove.
        ASSERT_GT(reported, 0);

        AppDatabase db(path);
        await(db.ready());
        const qint64 copies =
            integer(db, QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE conflict_origin_conversation_id = 't1'"));
        // The helper starts at version 2, so a last line of "FORKED 4" stands for the three forks
        // 2, 3 and 4. One more copy may exist, committed just before the kill but not yet printed.
        EXPECT_GE(copies, reported - 1) << "every reported fork committed its copy";
        EXPECT_EQ(integer(db, QStringLiteral("SELECT COUNT(*) AS n FROM conflict_fork_jobs WHERE status = 'completed'")),
                  copies);
        // Equal totals could hide a copy without a job beside a job without a copy, so this query
        // and the next look for each kind of orphan.
        EXPECT_EQ(integer(db, QStringLiteral(
                              "SELECT COUNT(*) AS n FROM conversations c WHERE c.conflict_origin_conversation_id = 't1' "
                              "AND NOT EXISTS (SELECT 1 FROM conflict_fork_jobs j WHERE j.forked_conversation_id = c.id "
                              "AND j.status = 'completed')")),
                  0)
            << "a copy without its completed job";
        EXPECT_EQ(integer(db, QStringLiteral(
                              "SELECT COUNT(*) AS n FROM conflict_fork_jobs j WHERE j.status = 'completed' AND NOT "
                              "EXISTS (SELECT 1 FROM conversations c WHERE c.id = j.forked_conversation_id)")),
                  0)
            << "a completed job without its copy";
        // Counts copies that lack any of the 20 prompts or the queued create of the task itself;
        // one bad copy is enough to fail.
        EXPECT_EQ(integer(db, QStringLiteral(
                              "SELECT COUNT(*) AS n FROM conversations c WHERE c.conflict_origin_conversation_id = 't1' "
                              "AND ((SELECT COUNT(*) FROM dialogs d WHERE d.conversation_id = c.id) <> 20 "
                              "OR NOT EXISTS (SELECT 1 FROM pending_mutations p WHERE p.entity_id = c.id AND "
                              "p.operation = 'create'))")),
                  0)
            << "a copy missing prompts or its queued create";
        // Each copied prompt needs its own queued create as well: three copies give 60.
        EXPECT_EQ(integer(db, QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations p JOIN dialogs d ON d.id = "
                                             "p.entity_id JOIN conversations c ON c.id = d.conversation_id WHERE "
                                             "c.conflict_origin_conversation_id = 't1' AND p.operation = 'create'")),
                  copies * 20);
        // 20 prompts with 10 versions each make 200 rows per copy, so three copies give 600.
        EXPECT_EQ(integer(db, QStringLiteral("SELECT COUNT(*) AS n FROM dialog_versions v JOIN dialogs d ON d.id = "
                                             "v.dialog_id JOIN conversations c ON c.id = d.conversation_id WHERE "
                                             "c.conflict_origin_conversation_id = 't1'")),
                  copies * 200);

        // The last change arriving again, over another unsent edit: no new copy.
        const qint64 applied = integer(db, QStringLiteral("SELECT last_known_server_row_version AS n FROM entity_sync_meta "
                                                          "WHERE entity_type = 'conversation' AND entity_id = 't1'"));
        IdGenerator ids;
        const WriteContext context{&ids, &Clock::system()};
        // Gives the task an unsent edit again, the state in which a newer server version leads to
        // a copy. Without it, the check below would prove little.
        await(db.transaction([context](SqlConnection& c) {
            ConversationRepository::renameConversation(c, context, QStringLiteral("t1"), QStringLiteral("Again"));
        }));
        // The callback handed to the purge service does nothing and completes at once.
        LocalDeletePurgeService purge(db, [](QStringList) -> QCoro::Task<> { co_return; });
        CanonicalSyncSnapshotApplier applier(db, purge, ids);
        const OrderedJson snapshot = {{"title", "Server"}, {"projectId", "project_no_project"}, {"status", "OPEN"},
                                      {"pinned", false}, {"priority", 3}, {"createdAt", 1}, {"updatedAt", 2}};
        // The change carries the very row version the library has stored for t1: if that is 5,
        // version 5 arrives again. Being no newer, it must be skipped as stale in spite of the
        // unsent edit.
        const SyncPullApplyResult again = await(applier.applyChange(
            {.accountId = QStringLiteral("acct"),
             .change = SyncPullChange::make(applied, SyncEntityType::conversation, QStringLiteral("t1"),
                                            QStringLiteral("update"), applied, std::nullopt, snapshot),
             .deviceId = QStringLiteral("device-crash")}));
        EXPECT_EQ(again.disposition, SyncPullApplyDisposition::skippedStale);
        EXPECT_EQ(integer(db, QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE "
                                             "conflict_origin_conversation_id = 't1'")),
                  copies);
        // Closed while the temporary directory still exists; it is removed with its files at the
        // end of each trial.
        db.close();
    }
}

}  // namespace
