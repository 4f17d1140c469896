/*
 * Generates a large database from a fixed random seed and gives benchmarks blocking access to it.
 * The constructor chooses the file, opens it and fills it, unless a kept file already carries the
 * current version number. The rows are written by one job in one transaction, the version among
 * the last, so a run that stops before the commit leaves no version behind and the next one
 * rebuilds. Vocabulary and rows draw from a single random stream, so adding, removing or moving a
 * draw changes everything generated after it; kLibraryVersion has to be raised then.
 */
#include "bench_library.h"

#include "core/utils/cancellation.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace corvane::bench {

namespace {

// Counts the common words too. Two to four of 30 syllables allow up to 837,900 combinations, so
// the search for unused words ends easily.
constexpr int kVocabulary = 30000;
// Tasks from this index on have no prompts.
constexpr int kTasksWithPrompts = kTasks - kTasks / 10;
// Raised whenever the generated library changes, so a kept file is rebuilt.
constexpr int kLibraryVersion = 2;

// Words ranked by frequency: common English and coding words first, then
// made-up words, drawn with Zipf-like weights 1 / rank^1.07.
class Vocabulary {
public:
    // Advances the caller's generator, so the size of the vocabulary also affects every later draw
    // in build().
    explicit Vocabulary(std::mt19937_64& random)
    {
        const QStringList head = QStringLiteral(
            "the to a and of in is for that it this with be on add file function test when should not use from "
            "error code make update new can all data change value return if we user fix need method call class "
            "check list type name will run api build only also each set into then config path response request "
            "model output input default handle like field without after support string query server log message")
                                     .split(QLatin1Char(' '));
        words_ = head;
        static const char* syllables[] = {"ka", "lo", "mi", "ner", "tu", "va", "sel", "pon", "ri", "dex", "qua",
                                          "zen", "bro", "fi", "gal", "hum", "jor", "kel", "mur", "nox", "pel",
                                          "rus", "sta", "tor", "ul", "vin", "wex", "yar", "zol", "ce"};
        // The upper bound is the last index of syllables; the two must change together.
        std::uniform_int_distribution<int> syllable(0, 29);
        std::uniform_int_distribution<int> count(2, 4);
        QSet<QString> seen(head.begin(), head.end());
        while (words_.size() < kVocabulary) {
            QString word;
            for (int i = count(random); i > 0; --i) {
                word += QLatin1String(syllables[syllable(random)]);
            }
            // A word made twice is thrown away and drawn again, so each rank stands for a
            // different word.
            if (!seen.contains(word)) {
                seen.insert(word);
                words_ << word;
            }
        }
        // cumulative_[i] is the sum of the weights of ranks 1 to i + 1: 1.0, then about 1.476,
        // then about 1.785. The sums only rise, which the binary search in draw() relies on.
        double total = 0;
        for (int rank = 1; rank <= words_.size(); ++rank) {
            total += 1.0 / std::pow(rank, 1.07);
            cumulative_.push_back(total);
        }
    }

    // Picks a point on the summed weights and takes the first rank whose sum reaches it: 1.2 lies
    // above 1.0 and below 1.476, so it gives index 1, the word "to". The reference points into
    // words_ and lives as long as the vocabulary.
    const QString& draw(std::mt19937_64& random) const
    {
        std::uniform_real_distribution<double> uniform(0, cumulative_.back());
        // The point never exceeds the last sum, so the search always finds an entry.
        const auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), uniform(random));
        return words_.at(static_cast<qsizetype>(it - cumulative_.begin()));
    }

private:
    QStringList words_;
    std::vector<double> cumulative_;
};


// Returns 0 for a database without the version table, which never equals kLibraryVersion. Closes
// the file before returning, because the constructor then either opens it again or deletes it.
int keptVersion(const QString& path)
{
    AppDatabase kept(path);
    QCoro::waitFor(kept.ready());
    int version = 0;
    auto job = kept.execute([&version](SqlConnection& c) {
        // Looks in the schema first, since selecting from a missing table would be an SQL error.
        if (c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'bench_library'"))
                ->integer(QStringLiteral("n"))
            > 0) {
            version = static_cast<int>(
                c.selectFirst(QStringLiteral("SELECT version FROM bench_library"))->integer(QStringLiteral("version")));
        }
    });
    QCoro::waitFor(std::move(job));
    kept.close();
    return version;
}

// The sync row of an entity, by a roll of 0..99: under 2 waits for its
// delete, under 85 is known to the server, the rest never synced.
void syncMeta(SqlConnection& c, const QString& type, const QString& id, int roll, int version)
{
    if (roll >= 85) {
        return;
    }
    // With version 7, roll 1 stores server version 8 and a pending delete, roll 40 stores 8
    // without one, and roll 90 has returned above. The + 1 makes the first version 1 rather than
    // 0.
    c.execute(QStringLiteral("INSERT INTO entity_sync_meta (entity_type, entity_id, last_known_server_row_version, "
                             "pending_delete, updated_at) VALUES (?, ?, ?, ?, 1)"),
              {type, id, qint64{version + 1}, qint64{roll < 2 ? 1 : 0}});
}

}  // namespace

BenchLibrary::BenchLibrary()
{
    const QString kept = qEnvironmentVariable("CORVANE_BENCH_DATABASE");
    // The order of the tests matters: keptVersion() opens the file, so it must exist by then.
    reused_ = !kept.isEmpty() && QFile::exists(kept) && keptVersion(kept) == kLibraryVersion;
    if (!kept.isEmpty() && !reused_) {
        // The write-ahead log and its shared-memory file belong to the old database and must not
        // be left beside the new one.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(kept + suffix);
        }
    }
    QElapsedTimer timer;
    timer.start();
    // Without a kept path the file lies in dir_, which is declared before db_ and so is destroyed
    // after it: the database goes before its folder does.
    db_ = std::make_unique<AppDatabase>(kept.isEmpty() ? dir_.filePath(QStringLiteral("bench.sqlite")) : kept);
    QCoro::waitFor(db_->ready());
    if (!reused_) {
        build();
    }
    std::fprintf(stderr, "%s %d prompts in %d tasks in %.1f s\n", reused_ ? "Reused" : "Built", kPrompts, kTasks,
                 timer.elapsed() / 1000.0);
}

// Blocks until the job has finished, so fn may capture the caller's locals by reference, as
// build() does.
void BenchLibrary::onWorker(const std::function<void(SqlConnection&)>& fn)
{
    auto job = db_->execute(fn);
    QCoro::waitFor(std::move(job));
}

void BenchLibrary::onReader(const std::function<void(SqlConnection&)>& fn)
{
    // The token is made here and handed to nobody else, so no caller can cancel the job.
    auto job = db_->readOnly(fn, makeCancellationToken());
    QCoro::waitFor(std::move(job));
}

void BenchLibrary::build()
{
    std::mt19937_64 random(20240601);
    const Vocabulary vocabulary(random);
    // The median is e^4.4, about 81 words, with a long tail of longer prompts.
    std::lognormal_distribution<double> promptWords(4.4, 0.6);  // median about 80 words
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> anyTask(0, kTasks - 1);
    std::uniform_int_distribution<int> anyProject(0, kProjects - 1);
    std::uniform_int_distribution<int> titleWords(2, 6);
    std::vector<double> tagWeights;
    for (int i = 1; i <= kTags; ++i) {
        // Tag 0 is drawn twice as often as tag 1 and three times as often as tag 2.
        tagWeights.push_back(1.0 / i);
    }
    std::discrete_distribution<int> anyTag(tagWeights.begin(), tagWeights.end());

    onWorker([&](SqlConnection& c) {
        // One transaction for all rows: a commit per insert would make the build far slower.
        c.executeScript(QStringLiteral("BEGIN;"));
        std::vector<QString> projectNames;
        for (int p = 0; p < kProjects; ++p) {
            projectNames.push_back(QStringLiteral("Project ") + vocabulary.draw(random));
            // Two projects may draw the same word for their name; normalized_name comes from the
            // index and stays distinct.
            c.execute(QStringLiteral("INSERT INTO projects (id, name, normalized_name, created_at, updated_at) "
                                     "VALUES (?, ?, ?, 1, 1)"),
                      {QStringLiteral("p%1").arg(p), projectNames.back(), QStringLiteral("project %1").arg(p)});
        }
        std::vector<QString> titles;
        std::vector<int> taskProject;
        std::vector<bool> taskHidden;
        for (int t = 0; t < kTasks; ++t) {
            QStringList words;
            for (int i = titleWords(random); i > 0; --i) {
                words << vocabulary.draw(random);
            }
            words[0][0] = words[0][0].toUpper();
            titles.push_back(words.join(QLatin1Char(' ')));
            taskProject.push_back(anyProject(random));
            // A third of the tasks carry notes; a few are archived.
            QString notes;
            if (percent(random) < 33) {
                // Two to six, times three: notes have 6 to 18 words. Tasks without notes store
                // NULL, not an empty text.
                for (int i = titleWords(random) * 3; i > 0; --i) {
                    notes += vocabulary.draw(random) + QLatin1Char(' ');
                }
            }
            const bool archived = percent(random) < 3;
            taskHidden.push_back(archived);
            // The index serves as the time, so a higher task number means more recent activity.
            c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, task_notes, created_at, "
                                     "updated_at, last_activity_at, archived_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?)"),
                      {QStringLiteral("t%1").arg(t), QStringLiteral("p%1").arg(taskProject.back()), titles.back(),
                       notes.isEmpty() ? SqlValue() : SqlValue(notes.trimmed()), qint64{t}, qint64{t},
                       archived ? SqlValue(qint64{t}) : SqlValue()});
            syncMeta(c, QStringLiteral("conversation"), QStringLiteral("t%1").arg(t), percent(random), t);
        }
        // One project waits for its delete; its tasks are hidden.
        for (int p = 0; p < kProjects; ++p) {
            // Fixed rolls instead of random ones: 0 marks the last project for deletion, 50 makes
            // the others known to the server.
            syncMeta(c, QStringLiteral("project"), QStringLiteral("p%1").arg(p), p == kProjects - 1 ? 0 : 50, p);
        }
        // The roll that decided on a pending delete was not kept, so it is read back from the
        // table. From here taskHidden means archived, waiting for its delete, or in the last
        // project; the prompt loop needs that final value.
        for (int t = 0; t < kTasks; ++t) {
            const bool pending =
                c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM entity_sync_meta WHERE entity_id = ? "
                                             "AND entity_type = 'conversation' AND pending_delete = 1"),
                              {QStringLiteral("t%1").arg(t)})
                    ->integer(QStringLiteral("n"))
                > 0;
            taskHidden[static_cast<size_t>(t)] =
                taskHidden[static_cast<size_t>(t)] || pending || taskProject[static_cast<size_t>(t)] == kProjects - 1;
        }
        for (int k = 0; k < kTags; ++k) {
            c.execute(QStringLiteral("INSERT INTO tags (id, name, normalized_name, created_at, updated_at) "
                                     "VALUES (?, ?, ?, 1, 1)"),
                      {QStringLiteral("tag%1").arg(k), QStringLiteral("tag-%1").arg(k),
                       QStringLiteral("tag-%1").arg(k)});
        }
        for (int d = 0; d < kPrompts; ++d) {
            // Every task up to kTasksWithPrompts has a prompt, the rest none.
            const int task = d < kTasksWithPrompts ? d : anyTask(random) % kTasksWithPrompts;
            QString body;
            const int words = std::clamp(static_cast<int>(promptWords(random)), 5, 600);
            for (int w = 0; w < words; ++w) {
                const int roll = percent(random);
                body += vocabulary.draw(random);
                // Of 100 words about 6 end a sentence, 2 end a line and 92 are followed by a
                // blank.
                body += roll < 6 ? QStringLiteral(". ") : roll < 8 ? QStringLiteral("\n") : QStringLiteral(" ");
            }
            body = body.trimmed();
            const QString id = QStringLiteral("d%1").arg(d);
            c.execute(QStringLiteral("INSERT INTO dialogs (id, conversation_id, draft_text, sort_order, "
                                     "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                      {id, QStringLiteral("t%1").arg(task), body, qint64{d}, qint64{d}, qint64{d}});
            const int roll = percent(random);
            // Half of the prompts get no tag, 30% one, 15% two and 5% three. These are upper
            // limits: a tag drawn twice is skipped, not replaced.
            const int tagCount = roll < 50 ? 0 : roll < 80 ? 1 : roll < 95 ? 2 : 3;
            QStringList tagNames;
            for (int i = 0; i < tagCount; ++i) {
                const int tag = anyTag(random);
                if (tagNames.contains(QStringLiteral("tag-%1").arg(tag))) {
                    continue;
                }
                tagNames << QStringLiteral("tag-%1").arg(tag);
                c.execute(QStringLiteral("INSERT INTO dialog_tags (dialog_id, tag_id, created_at) VALUES (?, ?, 1)"),
                          {id, QStringLiteral("tag%1").arg(tag)});
            }
            // One roll serves both uses, so a prompt whose sync row waits for its delete is
            // exactly one that gets no full-text row.
            const int roll2 = percent(random);
            syncMeta(c, QStringLiteral("dialog"), id, roll2, d);
            if (roll2 < 2 || taskHidden[static_cast<size_t>(task)]) {
                continue;  // the index upkeep keeps no row for a hidden prompt
            }
            // The row the index upkeep writes for a visible prompt.
            c.execute(QStringLiteral("INSERT INTO dialog_fts(dialog_id, conversation_id, body, tags, "
                                     "conversation_title, project_name) VALUES (?, ?, ?, ?, ?, ?)"),
                      {id, QStringLiteral("t%1").arg(task), body, tagNames.join(QLatin1Char(' ')), titles[task],
                       projectNames[taskProject[task]]});
        }
        c.executeScript(QStringLiteral("CREATE TABLE bench_library (version INTEGER NOT NULL);"));
        c.execute(QStringLiteral("INSERT INTO bench_library (version) VALUES (?)"), {qint64{kLibraryVersion}});
        c.executeScript(QStringLiteral("COMMIT;"));
        // A command to the full-text index, not a row: it merges the index segments the many
        // inserts left, so searches start from a compact index.
        c.executeScript(QStringLiteral("INSERT INTO dialog_fts(dialog_fts) VALUES('optimize');"));
    });
}

}  // namespace corvane::bench
