// A child process syncs a library against the peer running here and is
// killed with SIGKILL at random moments of its pushes, pulls, applies,
// conflict copies and reloads, while another device keeps changing the cloud
// and renames the child's recent tasks now and then. After each kill the
// library passes its integrity check and its pull position never passes a
// change it did not apply; restarted, it syncs to the end, and then it and
// the peer agree entity by entity: every edit it reported reached the peer,
// none is there twice, copies were made only of tasks the other device
// changed too, and nothing came back as an alert.
#include "app/storage_scope.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/app_logger.h"
#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/crash_child.h"
#include "support/fake_time.h"
#include "support/sync_device.h"
#include "support/test_helpers.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

using namespace corvane;
using namespace corvane::testing;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("analytical engine 1843");
const QString kOther = QStringLiteral("device-other");

// A few trials in the normal run; CORVANE_CRASH_TRIALS asks for more.
int trialCount()
{
    const int asked = qEnvironmentVariableIntValue("CORVANE_CRASH_TRIALS");
    return asked > 0 ? asked : 3;
}

// Another device at work on the cloud: each call adds a task with a prompt,
// renames the task of the call before, and every third call makes a task
// and deletes it again.
class OtherDevice {
public:
    OtherDevice(CloudPeer& peer, QString accountId) : peer_(peer), accountId_(std::move(accountId)) {}

    void work()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString task = ids_.newId();
        apply(QStringLiteral("conversation"), task, QStringLiteral("create"),
              {{"projectId", nullptr}, {"title", toJsonString(QStringLiteral("remote %1").arg(++serial_))},
               {"taskNotes", nullptr}, {"status", "OPEN"}, {"pinned", false}, {"priority", 3}, {"createdAt", now},
               {"updatedAt", now}});
        apply(QStringLiteral("dialog"), ids_.newId(), QStringLiteral("create"),
              {{"conversationId", toJsonString(task)}, {"draftText", toJsonString(QStringLiteral("words %1").arg(serial_))},
               {"status", "OPEN"}, {"sortOrder", 1}, {"createdAt", now}, {"updatedAt", now}});
        if (!lastTask_.isEmpty()) {
            apply(QStringLiteral("conversation"), lastTask_, QStringLiteral("update"),
                  {{"title", toJsonString(QStringLiteral("remote %1 renamed").arg(serial_ - 1))}, {"updatedAt", now}});
        }
        lastTask_ = task;
        // Now and then one of the child's tasks of the last few rounds, which
        // the child may be renaming too.
        if (!childTasks_.empty() && serial_ % 2 == 0) {
            const QString child = childTasks_[childTasks_.size() - 1 - size_t(serial_ / 2) % std::min<size_t>(childTasks_.size(), 4)];
            const OrderedJson answer =
                apply(QStringLiteral("conversation"), child, QStringLiteral("update"),
                      {{"title", toJsonString(QStringLiteral("other-rename-%1").arg(serial_))}, {"updatedAt", now}});
            if (answer.value("status", OrderedJson()) == "success") {
                renamedChildTasks_.insert(child);
            }
        }
        if (serial_ % 3 == 0) {
            const QString gone = ids_.newId();
            apply(QStringLiteral("conversation"), gone, QStringLiteral("create"),
                  {{"projectId", nullptr}, {"title", "short-lived"}, {"taskNotes", nullptr}, {"status", "OPEN"},
                   {"pinned", false}, {"priority", 2}, {"createdAt", now}, {"updatedAt", now}});
            apply(QStringLiteral("conversation"), gone, QStringLiteral("deleteEntity"), {{"deletedAt", now}});
        }
    }

    // A task the child reported made, once the child has synced since.
    void childTaskSent(const QString& id) { childTasks_.push_back(id); }
    const std::set<QString>& renamedChildTasks() const { return renamedChildTasks_; }

private:
    OrderedJson apply(const QString& type, const QString& id, const QString& operation, OrderedJson fields)
    {
        return peer_.sync().applyAsDevice(accountId_, {.deviceId = kOther,
                                                .entityType = type,
                                                .entityId = id,
                                                .operation = operation,
                                                .changedFields = std::move(fields)});
    }

    CloudPeer& peer_;
    QString accountId_;
    IdGenerator ids_;
    QString lastTask_;
    int serial_ = 0;
    std::vector<QString> childTasks_;
    std::set<QString> renamedChildTasks_;
};

struct ChildOutput {
    QStringList lines;
    bool ranUntilKilled = false;
    QString errors;
};

// Runs the helper, serving its requests here, until it has printed `lines`
// lines and a random pause more has passed, then kills it. After each line
// that says it synced, the other device changes something.
ChildOutput runUntilKilled(const QStringList& arguments, int lines, OtherDevice& other)
{
    ChildOutput output;
    QProcess child;
    child.setProgram(QStringLiteral(CORVANE_TEST_BIN_DIR "/sync_crash_helper"));
    child.setArguments(arguments);
    child.start();
    EXPECT_TRUE(child.waitForStarted());
    QStringList unsynced;
    const auto readLines = [&](bool react) {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            output.lines << line;
            if (line.startsWith(QStringLiteral("EDIT "))) {
                unsynced << line.section(QLatin1Char(' '), 1, 1);
            }
            if (react && (line.startsWith(QStringLiteral("READY")) || line.startsWith(QStringLiteral("SYNCED")))) {
                for (const QString& id : std::exchange(unsynced, {})) {
                    other.childTaskSent(id);
                }
                other.work();
            }
        }
    };
    QElapsedTimer waited;
    waited.start();
    while (output.lines.size() < lines && child.state() == QProcess::Running && waited.elapsed() < 120'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        readLines(true);
    }
    const qint64 pause = QRandomGenerator::global()->bounded(250);
    QElapsedTimer paused;
    paused.start();
    while (paused.elapsed() < pause && child.state() == QProcess::Running) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    output.ranUntilKilled = child.state() == QProcess::Running;
    // A child that has ended has no id: kill(0) would hit this whole process group.
    if (const qint64 pid = child.processId(); pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    child.waitForFinished();
    readLines(false);
    output.errors = QString::fromUtf8(child.readAllStandardError()).right(2000);
    return output;
}

qint64 integer(AppDatabase& db, const QString& sql, const SqlArgs& args = {})
{
    return await(db.execute([sql, args](SqlConnection& c) { return c.selectFirst(sql, args)->integer(QStringLiteral("n")); }));
}

std::optional<QString> localText(AppDatabase& db, const QString& type, const QString& id)
{
    // A task killed between its create and its rename has no title here; its
    // create sent the title it shows.
    const QString sql =
        type == QStringLiteral("project")        ? QStringLiteral("SELECT name AS v FROM projects WHERE id = ?")
        : type == QStringLiteral("conversation") ? QStringLiteral("SELECT COALESCE(title, derived_title) AS v FROM conversations WHERE id = ?")
                                                 : QStringLiteral("SELECT draft_text AS v FROM dialogs WHERE id = ?");
    return await(db.execute([sql, id](SqlConnection& c) -> std::optional<QString> {
        const std::optional<SqlRow> row = c.selectFirst(sql, {id});
        return row ? std::optional<QString>(row->text(QStringLiteral("v"))) : std::nullopt;
    }));
}

const char* textKey(const QString& type)
{
    return type == QStringLiteral("project") ? "name" : type == QStringLiteral("conversation") ? "title" : "draftText";
}

std::optional<qint64> knownVersion(AppDatabase& db, const QString& type, const QString& id)
{
    return await(db.execute([type, id](SqlConnection& c) -> std::optional<qint64> {
        const std::optional<SqlRow> row = c.selectFirst(
            QStringLiteral("SELECT last_known_server_row_version AS v FROM entity_sync_meta WHERE entity_type = ? AND entity_id = ?"),
            {type, id});
        return row ? row->integerOrNull(QStringLiteral("v")) : std::nullopt;
    }));
}

// Every change of the other device up to the stored position is in the library.
void expectCursorBehindAppliedChanges(AppDatabase& db, const PeerSyncAccount& cloud, const QString& accountId)
{
    const qint64 position = integer(
        db, QStringLiteral("SELECT COALESCE(MAX(last_applied_commit_id), 0) AS n FROM sync_state WHERE account_id = ?"),
        {accountId});
    std::map<std::pair<QString, QString>, const PeerSyncCommit*> last;
    for (const PeerSyncCommit& commit : cloud.commits) {
        if (commit.commitId <= position && commit.originClientDeviceId == kOther) {
            last[{commit.entityType, commit.entityId}] = &commit;
        }
    }
    for (const auto& [key, commit] : last) {
        SCOPED_TRACE((key.first + QLatin1Char(' ') + key.second).toStdString());
        if (commit->deletedAtMs) {
            EXPECT_FALSE(localText(db, key.first, key.second).has_value()) << "a deletion before the position";
        } else {
            EXPECT_TRUE(localText(db, key.first, key.second).has_value()) << "a change before the position";
            EXPECT_GE(knownVersion(db, key.first, key.second).value_or(0), commit->rowVersion);
        }
    }
}

}  // namespace

TEST(SyncCrashTest, AKilledSyncResumesWithNothingLostDoubledOrCopied)
{
    // Where the kills landed and what they met, in the test's XML output.
    int edits = 0;
    int copies = 0;
    int reloads = 0;
    std::map<std::string, int> killedAfter;
    for (int trial = 0; trial < trialCount(); ++trial) {
        SCOPED_TRACE(trial);
        CrashTrialPeer world(kEmail, kPassword);
        CloudPeer& peer = world.peer;
        const QString& accountId = world.accountId;
        OtherDevice other(peer, accountId);
        const QString& folder = world.folder;
        const QString tag = QStringLiteral("t%1").arg(trial);
        const ChildOutput output =
            runUntilKilled({folder, QString::number(peer.port()), kEmail, kPassword, tag},
                           3 + int(QRandomGenerator::global()->bounded(24)), other);
        ASSERT_TRUE(output.ranUntilKilled) << output.lines.join(u'|').toStdString() << output.errors.toStdString();

        // Restarted later than any attempt it left open, so those count as abandoned and are sent again.
        ManualClock later((QDateTime::currentMSecsSinceEpoch() + 10 * 60'000) * 1000);
        FakeTimerFactory timers(later);
        AppLogger logger([] { return nullptr; }, later, [](const QString&) {});
        SyncDevice device(folder, peer, later, timers, logger);
        AppDatabase& db = device.storage().database();
        EXPECT_EQ(await(db.execute([](SqlConnection& c) {
                      return c.selectFirst(QStringLiteral("PRAGMA integrity_check"))->text(QStringLiteral("integrity_check"));
                  })),
                  QStringLiteral("ok"));
        expectCursorBehindAppliedChanges(db, *peer.sync().findAccount(accountId), accountId);

        device.signIn(kEmail, kPassword);
        for (int run = 0; run < 3; ++run) {
            const SyncOrchestratorRunResult result =
                await(device.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::manualSync}));
            EXPECT_NE(result.disposition, SyncOrchestratorResultDisposition::failed)
                << result.errorMessage().toStdString();
        }
        EXPECT_EQ(integer(db, QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations")), 0)
            << "everything reached the peer";

        // Library and peer agree entity by entity.
        const PeerSyncAccount& cloud = *peer.sync().findAccount(accountId);
        for (const auto& [key, entity] : cloud.entities) {
            SCOPED_TRACE((key.first + QLatin1Char(' ') + key.second).toStdString());
            const std::optional<QString> here = localText(db, key.first, key.second);
            if (entity.deletedAtMs) {
                EXPECT_FALSE(here.has_value());
            } else {
                ASSERT_TRUE(here.has_value());
                EXPECT_EQ(*here, fromJsonString(entity.snapshot[textKey(key.first)]));
            }
        }
        const auto liveOnPeer = [&cloud](const char* type, const QString& id) {
            const auto it = cloud.entities.find({QString::fromLatin1(type), id});
            return it != cloud.entities.end() && !it->second.deletedAtMs;
        };
        const std::vector<SqlRow> localRows = await(db.execute([](SqlConnection& c) {
            return c.select(QStringLiteral("SELECT 'conversation' AS type, id FROM conversations UNION ALL "
                                           "SELECT 'dialog', id FROM dialogs"));
        }));
        for (const SqlRow& row : localRows) {
            EXPECT_TRUE(liveOnPeer(row.text(QStringLiteral("type")).toLatin1().constData(), row.text(QStringLiteral("id"))))
                << "only here: " << row.text(QStringLiteral("id")).toStdString();
        }

        // Every edit the child reported reached the peer. The last title it
        // gave each task is live there at most once: on the task, or, where
        // the other device renamed the task meanwhile, on a copy of it.
        const auto titledLive = [&cloud](const QString& title) {
            int count = 0;
            for (const auto& [key, entity] : cloud.entities) {
                count += key.first == QStringLiteral("conversation") && !entity.deletedAtMs
                                 && entity.snapshot.value("title", OrderedJson()) == toJsonString(title)
                             ? 1
                             : 0;
            }
            return count;
        };
        const auto everSent = [&cloud](const QString& title) {
            return std::any_of(cloud.commits.begin(), cloud.commits.end(), [&](const PeerSyncCommit& commit) {
                return commit.entityType == QStringLiteral("conversation")
                       && commit.snapshot.value("title", OrderedJson()) == toJsonString(title);
            });
        };
        std::map<QString, QString> lastTitle;
        for (const QString& line : output.lines) {
            reloads += line == QStringLiteral("RELOADED") ? 1 : 0;
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 4 && parts[0] == QStringLiteral("EDIT")) {
                ++edits;
                EXPECT_TRUE(liveOnPeer("conversation", parts[1])) << line.toStdString();
                EXPECT_TRUE(liveOnPeer("dialog", parts[3])) << line.toStdString();
                lastTitle[parts[1]] = parts[2];
            } else if (parts.size() == 3 && parts[0] == QStringLiteral("RENAME")) {
                ++edits;
                lastTitle[parts[1]] = parts[2];
            }
        }
        // The kill may land after a rename committed but before the child
        // reported it: that is the child's next step, numbered one past the
        // last it reported, and then it is that task's last title.
        int lastStep = -1;
        for (const auto& [task, title] : lastTitle) {
            lastStep = std::max(lastStep, title.section(QLatin1Char('-'), -1).toInt());
        }
        const QString unreported = QStringLiteral("%1-rename-%2").arg(tag).arg(lastStep + 1);
        for (auto [task, title] : lastTitle) {
            if (localText(db, QStringLiteral("conversation"), task) == unreported) {
                title = unreported;
            }
            SCOPED_TRACE((task + QLatin1Char(' ') + title).toStdString());
            EXPECT_TRUE(everSent(title)) << "an edit that never reached the peer";
            EXPECT_LE(titledLive(title), 1) << "an edit live twice";
            if (!other.renamedChildTasks().contains(task)) {
                EXPECT_EQ(titledLive(title), 1);
                EXPECT_EQ(localText(db, QStringLiteral("conversation"), task), title);
            }
        }

        // Copies only of tasks both devices changed, and no alert.
        const std::vector<SqlRow> madeCopies = await(db.execute([](SqlConnection& c) {
            return c.select(QStringLiteral("SELECT conflict_origin_conversation_id AS origin FROM conversations"
                                           " WHERE conflict_origin_conversation_id IS NOT NULL"));
        }));
        for (const SqlRow& copy : madeCopies) {
            EXPECT_TRUE(other.renamedChildTasks().contains(copy.text(QStringLiteral("origin"))))
                << "a copy of a task only this device changed: " << copy.text(QStringLiteral("origin")).toStdString();
        }
        copies += int(madeCopies.size());
        ++killedAfter[output.lines.isEmpty() ? std::string("nothing")
                                             : output.lines.last().section(QLatin1Char(' '), 0, 0).toStdString()];
        EXPECT_EQ(integer(db, QStringLiteral("SELECT COUNT(*) AS n FROM conflict_staging WHERE resolved_at IS NULL")), 0);
    }
    RecordProperty("edits", edits);
    RecordProperty("copies", copies);
    RecordProperty("reloads", reloads);
    for (const auto& [line, count] : killedAfter) {
        RecordProperty("killedAfter" + line, count);
    }
}
