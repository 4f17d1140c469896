#include "editor_test_fixture.h"

#include "infrastructure/repositories/search_repository.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QRandomGenerator>

#include <csignal>
#include <map>

using namespace corvane;
using namespace corvane::testing;

namespace {

// A few trials in the normal run; CORVANE_CRASH_TRIALS asks for more.
int trialCount()
{
    const int asked = qEnvironmentVariableIntValue("CORVANE_CRASH_TRIALS");
    return asked > 0 ? asked : 3;
}

struct Committed {
    std::map<QString, int> lastSavedStep;  // dialog id -> last step whose write committed
    QSet<QString> deleting;  // a delete started (it may have committed)
    QSet<QString> deleted;   // a delete committed
};

void record(Committed& committed, const QByteArray& line)
{
    const QStringList parts = QString::fromUtf8(line).trimmed().split(QLatin1Char(' '));
    if (parts.value(0) == QStringLiteral("SAVED")) {
        committed.lastSavedStep[parts.value(1)] = parts.value(2).toInt();
    } else if (parts.value(0) == QStringLiteral("DELETING")) {
        committed.deleting.insert(parts.value(1));
    } else if (parts.value(0) == QStringLiteral("DELETED")) {
        committed.deleted.insert(parts.value(1));
    }
}

Committed runUntilKilled(const QString& libraryPath, int killAfterLines, const QStringList& mode = {})
{
    QProcess helper;
    helper.setProgram(QStringLiteral(CORVANE_TEST_BIN_DIR "/editor_crash_helper"));
    helper.setArguments(QStringList{libraryPath} + mode);
    helper.start();
    EXPECT_TRUE(helper.waitForStarted());
    Committed committed;
    int lines = 0;
    while (lines < killAfterLines && helper.state() == QProcess::Running) {
        if (!helper.canReadLine() && !helper.waitForReadyRead(10000)) {
            break;
        }
        while (helper.canReadLine() && lines < killAfterLines) {
            record(committed, helper.readLine());
            ++lines;
        }
    }
    // An ended helper's id reads 0, and kill(0) would hit this whole process group.
    if (const qint64 pid = helper.processId(); pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    helper.waitForFinished();
    // The helper runs on while the lines above are read: what it printed
    // before the kill (a delete it began, a later save) is still in the pipe.
    while (helper.canReadLine()) {
        record(committed, helper.readLine());
    }
    return committed;
}

class EditorCrashTest : public EditorTest {
protected:
    void removeLibraryFiles(const QString& path)
    {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }

    // The ids of the prompts a full-text search finds, space-separated.
    std::string fullTextHits(const QString& word)
    {
        return await(db->execute([word](SqlConnection& c) {
            QStringList hits;
            for (const DialogSearchResult& result : SearchRepository::searchDialogs(c, word, {}, std::nullopt)) {
                hits << result.dialogId.value_or(QString());
            }
            return hits.join(QLatin1Char(' ')).toStdString();
        }));
    }
};

}  // namespace

// The helper is killed with SIGKILL at a random point; the reopened library
// must be intact, hold every committed text, and (sync configured) have every
// committed text in the outbox once the next start has run.
TEST_F(EditorCrashTest, KilledAtRandomMomentsLosesNoCommittedTextNorItsSyncRecord)
{
    editor.reset();
    const QString path = db->path();
    db->close();
    const int trials = trialCount();
    for (int trial = 0; trial < trials; ++trial) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        const int killAfter = 3 + static_cast<int>(QRandomGenerator::global()->bounded(60));
        const Committed committed = runUntilKilled(path, killAfter);
        ASSERT_FALSE(committed.lastSavedStep.empty()) << "trial " << trial;

        db = std::make_unique<AppDatabase>(path, DialogIndexRefresh::upkeep());
        await(db->ready());
        EXPECT_EQ(await(db->execute([](SqlConnection& c) {
                      return c.selectFirst(QStringLiteral("PRAGMA integrity_check"))->text(QStringLiteral("integrity_check"));
                  })),
                  QStringLiteral("ok"));
        makeEditor(true);
        await(editor->initialize());  // records the checkpoints the kill left pending
        for (const auto& [dialogId, step] : committed.lastSavedStep) {
            const std::optional<Dialog> row = dialogRow(dialogId);
            if (committed.deleted.contains(dialogId)) {
                EXPECT_FALSE(row.has_value()) << dialogId.toStdString();
                continue;
            }
            if (!row && committed.deleting.contains(dialogId)) {
                continue;
            }
            if (!row) {
                ADD_FAILURE() << "trial " << trial << ": committed prompt " << dialogId.toStdString() << " is gone";
                continue;
            }
            // The kill may land after a later write committed but before it was reported.
            const int storedStep = row->draftText.section(QLatin1Char(' '), 2, 2).toInt();
            EXPECT_GE(storedStep, step) << "trial " << trial;
            std::optional<QString> pendingText;
            for (const PendingMutation& m : outboxFor(SyncEntityType::dialog, dialogId)) {
                const OrderedJson fields = parseJson(m.changedFieldsJson);
                if (fields.contains("draftText")) {
                    pendingText = fromJsonString(fields["draftText"]);
                }
            }
            EXPECT_EQ(pendingText, std::optional<QString>(row->draftText)) << "trial " << trial;
        }
        editor.reset();
        db->close();
    }
    db = std::make_unique<AppDatabase>(path, DialogIndexRefresh::upkeep());
    await(db->ready());
}

// A save's full-text refresh waits 2 s behind the typing; the helper is killed
// inside that wait. Reopened, the library finds each prompt by the word it
// holds and by no word that word replaced.
TEST_F(EditorCrashTest, KilledBeforeTheDelayedIndexRefreshLeavesNoStaleIndexRow)
{
    editor.reset();
    const QString path = db->path();
    db->close();
    const QRegularExpression stepOf(QStringLiteral("^revision(\\d+)word$"));
    const int trials = trialCount();
    for (int trial = 0; trial < trials; ++trial) {
        removeLibraryFiles(path);
        const int killAfter = 1 + static_cast<int>(QRandomGenerator::global()->bounded(14));
        const Committed committed = runUntilKilled(path, killAfter, {QStringLiteral("index")});
        ASSERT_FALSE(committed.lastSavedStep.empty()) << "trial " << trial;

        db = std::make_unique<AppDatabase>(path, DialogIndexRefresh::upkeep());
        await(db->ready());
        std::map<int, QString> holder;  // step -> the prompt whose text is that step's word
        int lastStep = 0;
        for (const auto& [dialogId, step] : committed.lastSavedStep) {
            const std::optional<Dialog> row = dialogRow(dialogId);
            ASSERT_TRUE(row.has_value()) << "trial " << trial;
            const QRegularExpressionMatch match = stepOf.match(row->draftText);
            ASSERT_TRUE(match.hasMatch()) << row->draftText.toStdString();
            const int stored = match.captured(1).toInt();
            EXPECT_GE(stored, step) << "trial " << trial;
            holder[stored] = dialogId;
            lastStep = std::max(lastStep, stored);
        }
        for (int step = 0; step <= lastStep; ++step) {
            const QString word = QStringLiteral("revision%1word").arg(step);
            const std::string expected = holder.count(step) ? holder[step].toStdString() : std::string();
            EXPECT_EQ(fullTextHits(word), expected) << "trial " << trial << ", kill after " << killAfter
                                                    << " saves, word " << word.toStdString();
        }
        db->close();
    }
    db = std::make_unique<AppDatabase>(path, DialogIndexRefresh::upkeep());
    await(db->ready());
}
