// The library search at scale: 100,000 prompts of realistic length over a
// skewed vocabulary in 25,000 tasks (a tenth of them without prompts, many
// with notes), with the sync bookkeeping of a synced library (most rows known
// to the server, a few waiting for a delete, some tasks archived), built once
// into a temporary database. Measures the full-text prompt search against the
// bare FTS5 query it is built on, the regular-expression search over the whole
// library and the tag search against a plain scan of the same rows, and
// prints the ratios. Searches run on the read-only worker, as in the app.
#include "core/utils/user_regex.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/repositories/search_repository.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

using namespace corvane;

namespace {

constexpr int kPrompts = 100000;
constexpr int kTasks = 25000;
constexpr int kProjects = 40;
constexpr int kTags = 150;
constexpr int kVocabulary = 30000;
// Tasks from this index on have no prompts.
constexpr int kTasksWithPrompts = kTasks - kTasks / 10;
// Raised whenever the generated library changes, so a kept file is rebuilt.
constexpr int kLibraryVersion = 2;

// Words ranked by frequency: common English and coding words first, then
// made-up words, drawn with Zipf-like weights 1 / rank^1.07.
class Vocabulary {
public:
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
        std::uniform_int_distribution<int> syllable(0, 29);
        std::uniform_int_distribution<int> count(2, 4);
        QSet<QString> seen(head.begin(), head.end());
        while (words_.size() < kVocabulary) {
            QString word;
            for (int i = count(random); i > 0; --i) {
                word += QLatin1String(syllables[syllable(random)]);
            }
            if (!seen.contains(word)) {
                seen.insert(word);
                words_ << word;
            }
        }
        double total = 0;
        for (int rank = 1; rank <= words_.size(); ++rank) {
            total += 1.0 / std::pow(rank, 1.07);
            cumulative_.push_back(total);
        }
    }

    const QString& draw(std::mt19937_64& random) const
    {
        std::uniform_real_distribution<double> uniform(0, cumulative_.back());
        const auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), uniform(random));
        return words_.at(static_cast<qsizetype>(it - cumulative_.begin()));
    }

private:
    QStringList words_;
    std::vector<double> cumulative_;
};

struct Queries {
    QString rare;
    QString common;
    QString multi;
    qint64 rareDocs = 0;
    qint64 commonDocs = 0;
    qint64 multiDocs = 0;
    QStringList tagIds;
};

class Library {
public:
    // CORVANE_BENCH_DATABASE names a file to keep the library in and reuse.
    Library()
    {
        const QString kept = qEnvironmentVariable("CORVANE_BENCH_DATABASE");
        const bool reuse = !kept.isEmpty() && QFile::exists(kept) && keptVersion(kept) == kLibraryVersion;
        if (!kept.isEmpty() && !reuse) {
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                QFile::remove(kept + suffix);
            }
        }
        db_ = std::make_unique<AppDatabase>(kept.isEmpty() ? dir_.filePath(QStringLiteral("bench.sqlite")) : kept);
        QCoro::waitFor(db_->ready());
        QElapsedTimer timer;
        timer.start();
        if (reuse) {
            onWorker([this](SqlConnection& c) { chooseQueries(c); });
        } else {
            build();
        }
        std::fprintf(stderr, "%s %d prompts in %d tasks in %.1f s\n", reuse ? "Reused" : "Built", kPrompts, kTasks,
                     timer.elapsed() / 1000.0);
    }

    AppDatabase& db() { return *db_; }
    const Queries& queries() const { return queries_; }

    // Runs fn on the database's writer.
    void onWorker(const std::function<void(SqlConnection&)>& fn)
    {
        auto job = db_->execute(fn);
        QCoro::waitFor(std::move(job));
    }

    // Runs fn on the read-only worker, where every search runs.
    void onReader(const std::function<void(SqlConnection&)>& fn)
    {
        auto job = db_->readOnly(fn, makeCancellationToken());
        QCoro::waitFor(std::move(job));
    }

private:
    static int keptVersion(const QString& path)
    {
        AppDatabase kept(path);
        QCoro::waitFor(kept.ready());
        int version = 0;
        auto job = kept.execute([&version](SqlConnection& c) {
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

    void build()
    {
        std::mt19937_64 random(20240601);
        const Vocabulary vocabulary(random);
        std::lognormal_distribution<double> promptWords(4.4, 0.6);  // median about 80 words
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> anyTask(0, kTasks - 1);
        std::uniform_int_distribution<int> anyProject(0, kProjects - 1);
        std::uniform_int_distribution<int> titleWords(2, 6);
        std::vector<double> tagWeights;
        for (int i = 1; i <= kTags; ++i) {
            tagWeights.push_back(1.0 / i);
        }
        std::discrete_distribution<int> anyTag(tagWeights.begin(), tagWeights.end());

        onWorker([&](SqlConnection& c) {
            c.executeScript(QStringLiteral("BEGIN;"));
            std::vector<QString> projectNames;
            for (int p = 0; p < kProjects; ++p) {
                projectNames.push_back(QStringLiteral("Project ") + vocabulary.draw(random));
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
                    for (int i = titleWords(random) * 3; i > 0; --i) {
                        notes += vocabulary.draw(random) + QLatin1Char(' ');
                    }
                }
                const bool archived = percent(random) < 3;
                taskHidden.push_back(archived);
                c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, task_notes, created_at, "
                                         "updated_at, last_activity_at, archived_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?)"),
                          {QStringLiteral("t%1").arg(t), QStringLiteral("p%1").arg(taskProject.back()), titles.back(),
                           notes.isEmpty() ? SqlValue() : SqlValue(notes.trimmed()), qint64{t}, qint64{t},
                           archived ? SqlValue(qint64{t}) : SqlValue()});
                syncMeta(c, QStringLiteral("conversation"), QStringLiteral("t%1").arg(t), percent(random), t);
            }
            // One project waits for its delete; its tasks are hidden.
            for (int p = 0; p < kProjects; ++p) {
                syncMeta(c, QStringLiteral("project"), QStringLiteral("p%1").arg(p), p == kProjects - 1 ? 0 : 50, p);
            }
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
                    body += roll < 6 ? QStringLiteral(". ") : roll < 8 ? QStringLiteral("\n") : QStringLiteral(" ");
                }
                body = body.trimmed();
                const QString id = QStringLiteral("d%1").arg(d);
                c.execute(QStringLiteral("INSERT INTO dialogs (id, conversation_id, draft_text, sort_order, "
                                         "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                          {id, QStringLiteral("t%1").arg(task), body, qint64{d}, qint64{d}, qint64{d}});
                const int roll = percent(random);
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
            c.executeScript(QStringLiteral("INSERT INTO dialog_fts(dialog_fts) VALUES('optimize');"));
            chooseQueries(c);
        });
    }

    // The sync row of an entity, by a roll of 0..99: under 2 waits for its
    // delete, under 85 is known to the server, the rest never synced.
    static void syncMeta(SqlConnection& c, const QString& type, const QString& id, int roll, int version)
    {
        if (roll >= 85) {
            return;
        }
        c.execute(QStringLiteral("INSERT INTO entity_sync_meta (entity_type, entity_id, last_known_server_row_version, "
                                 "pending_delete, updated_at) VALUES (?, ?, ?, ?, 1)"),
                  {type, id, qint64{version + 1}, qint64{roll < 2 ? 1 : 0}});
    }

    static qint64 documents(SqlConnection& c, const QString& expression)
    {
        return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM dialog_fts WHERE dialog_fts MATCH ?"),
                             {expression})
            ->integer(QStringLiteral("n"));
    }

    // A rare word (a few dozen prompts), a common one (about a third of the
    // library) and two mid-frequency words that occur together.
    void chooseQueries(SqlConnection& c)
    {
        std::map<qint64, QString> byCount;
        QStringList candidates;
        for (const SqlRow& row : c.select(QStringLiteral("SELECT draft_text FROM dialogs WHERE rowid % 97 = 0"))) {
            for (const QString& word : row.text(QStringLiteral("draft_text")).split(QRegularExpression(QStringLiteral("\\W+")))) {
                if (word.size() > 3 && !candidates.contains(word)) {
                    candidates << word;
                }
            }
            if (candidates.size() > 2000) {
                break;
            }
        }
        QString rare, common, midA, midB;
        qint64 rareDiff = LLONG_MAX, commonDiff = LLONG_MAX;
        std::vector<std::pair<qint64, QString>> mids;
        for (const QString& word : candidates) {
            const qint64 n = documents(c, QLatin1Char('"') + word + QStringLiteral("\""));
            if (std::llabs(n - 40) < rareDiff) {
                rareDiff = std::llabs(n - 40);
                rare = word;
                queries_.rareDocs = n;
            }
            if (std::llabs(n - kPrompts / 3) < commonDiff) {
                commonDiff = std::llabs(n - kPrompts / 3);
                common = word;
                queries_.commonDocs = n;
            }
            if (n > kPrompts / 40 && n < kPrompts / 15) {
                mids.emplace_back(n, word);
            }
        }
        queries_.rare = rare;
        queries_.common = common;
        if (mids.size() >= 2) {
            queries_.multi = mids[0].second + QLatin1Char(' ') + mids[1].second;
            queries_.multiDocs = documents(c, QStringLiteral("\"%1\"* \"%2\"*").arg(mids[0].second, mids[1].second));
        } else {
            queries_.multi = common;
            queries_.multiDocs = queries_.commonDocs;
        }
        queries_.tagIds = {QStringLiteral("tag0"), QStringLiteral("tag3")};
    }

    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
    Queries queries_;
};

Library* library = nullptr;

// The query the full-text search rests on, straight through SQLite: the same
// MATCH with the same snippet() and bm25(), every row stepped and read.
qint64 rawFts(SqlConnection& c, const QString& expression)
{
    static const QString sql = QString::fromUtf8(
        "SELECT dialog_id, conversation_id, snippet(dialog_fts, 2, '<mark>', '</mark>', ' \xE2\x80\xA6 ', 18), "
        "bm25(dialog_fts, 4.0, 1.5, 1.0, 0.6) AS rank FROM dialog_fts WHERE dialog_fts MATCH ? ORDER BY rank");
    SqlStatement statement(c, sql, {expression});
    qint64 rows = 0;
    while (statement.step()) {
        benchmark::DoNotOptimize(statement.textBytes(0).data());
        benchmark::DoNotOptimize(statement.textBytes(2).data());
        ++rows;
    }
    return rows;
}

QString expressionOf(const QString& query)
{
    QStringList terms;
    for (const QString& word : query.split(QLatin1Char(' '))) {
        terms << QLatin1Char('"') + word + QStringLiteral("\"*");
    }
    return terms.join(QLatin1Char(' '));
}

QString queryNamed(const std::string& name)
{
    const Queries& q = library->queries();
    return name == "rare" ? q.rare : name == "common" ? q.common : q.multi;
}

void searchDialogs(benchmark::State& state, const std::string& which)
{
    const QString query = queryNamed(which);
    library->onReader([&](SqlConnection& c) {
        // What the read-only connection keeps between searches is read once,
        // outside the timing (the first search after a commit is printed apart).
        SearchRepository::searchDialogs(c, query, false, std::nullopt, false);
        for (auto _ : state) {
            const auto results = SearchRepository::searchDialogs(c, query, false, std::nullopt, false);
            state.counters["hits"] = static_cast<double>(results.size());
        }
    });
}

void rawMatch(benchmark::State& state, const std::string& which)
{
    const QString expression = expressionOf(queryNamed(which));
    library->onReader([&](SqlConnection& c) {
        for (auto _ : state) {
            state.counters["hits"] = static_cast<double>(rawFts(c, expression));
        }
    });
}

void regexSearch(benchmark::State& state, const QString& pattern)
{
    const UserRegex regex = UserRegex::compile(pattern, false);
    library->onReader([&](SqlConnection& c) {
        SearchRepository::searchDialogsByRegex(c, UserRegex::compile(QStringLiteral("warm"), false), std::nullopt);
        for (auto _ : state) {
            try {
                state.counters["hits"] =
                    static_cast<double>(SearchRepository::searchDialogsByRegex(c, regex, std::nullopt).size());
            } catch (const UserRegexTooComplexError&) {
                // Measured to the error: the search stops instead of returning a partial list.
                state.counters["too_complex"] = 1;
            }
        }
    });
}

// One autosave as the composer writes it: the prompt's text and its
// full-text row, in one transaction.
double timedAutosaveMs(int round)
{
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(library->db().transaction([round](SqlConnection& c) {
        c.execute(QStringLiteral("UPDATE dialogs SET draft_text = ?, updated_at = ? WHERE id = 'd4242'"),
                  {QStringLiteral("autosaved text, round %1, with the parser and a lexer").arg(round), qint64{round}},
                  {QStringLiteral("dialogs")});
        SearchRepository::syncDialogIndex(c, QStringLiteral("d4242"));
    }));
    return timer.nsecsElapsed() / 1e6;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The latency of an autosave on an idle library, while long searches keep the
// read-only worker busy, and (for contrast) while one search runs as a job on
// the writer itself, where every search ran before.
void printAutosaveLatency()
{
    constexpr int kRounds = 15;
    std::vector<double> idle;
    for (int i = 0; i < kRounds; ++i) {
        idle.push_back(timedAutosaveMs(i));
    }
    const UserRegex longSearch = UserRegex::compile(QStringLiteral("(?:fix|handle)\\s+(?:the\\s+)?error"), false);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto searches = std::make_shared<std::atomic<int>>(0);
    QCoro::Task<> reading = library->db().readOnly(
        [longSearch, stop, searches](SqlConnection& c) {
            while (!*stop) {
                SearchRepository::searchDialogsByRegex(c, longSearch, std::nullopt);
                ++*searches;
            }
        },
        makeCancellationToken());
    QElapsedTimer warmup;
    warmup.start();
    while (warmup.elapsed() < 50) {
        QCoreApplication::processEvents();
    }
    std::vector<double> busy;
    for (int i = 0; i < kRounds; ++i) {
        busy.push_back(timedAutosaveMs(100 + i));
    }
    *stop = true;
    QCoro::waitFor(std::move(reading));

    // The same write queued behind one search on the writer.
    QCoro::Task<> onWriter = library->db().execute(
        [longSearch](SqlConnection& c) { SearchRepository::searchDialogsByRegex(c, longSearch, std::nullopt); });
    const double queued = timedAutosaveMs(200);
    QCoro::waitFor(std::move(onWriter));

    const double idleMs = medianOf(idle);
    const double busyMs = medianOf(busy);
    std::printf("Autosave write (median of %d): idle %.3f ms; during long searches on the read-only worker %.3f ms "
                "(%.2fx, target within 2x; %d searches ran meanwhile); queued behind one search on the writer %.3f ms\n",
                kRounds, idleMs, busyMs, busyMs / idleMs, searches->load(), queued);
}

// The anchor of the regular-expression search: every prompt's id, task and
// text stepped through SQLite and touched, nothing matched.
void rawPromptScan(benchmark::State& state)
{
    library->onReader([&](SqlConnection& c) {
        for (auto _ : state) {
            SqlStatement statement(c, QStringLiteral("SELECT id, conversation_id, draft_text, updated_at FROM dialogs"));
            qint64 bytes = 0;
            while (statement.step()) {
                bytes += statement.textBytes(0).size() + statement.textBytes(1).size() + statement.textBytes(2).size();
            }
            benchmark::DoNotOptimize(bytes);
        }
    });
}

// The anchor of the tag search: the prompts linked to every tag, from the
// tag-to-prompt index alone.
void rawTagIntersection(benchmark::State& state)
{
    const QStringList& tags = library->queries().tagIds;
    library->onReader([&](SqlConnection& c) {
        for (auto _ : state) {
            SqlStatement statement(c, QStringLiteral("SELECT dialog_id FROM dialog_tags WHERE tag_id = ? INTERSECT "
                                                     "SELECT dialog_id FROM dialog_tags WHERE tag_id = ?"),
                                   {tags[0], tags[1]});
            qint64 rows = 0;
            while (statement.step()) {
                ++rows;
            }
            state.counters["hits"] = static_cast<double>(rows);
        }
    });
}

// The rare-word and regex searches right after a commit: what the read-only
// connection kept between searches is dropped and read again.
void printFirstSearchAfterCommit()
{
    const QString rare = library->queries().rare;
    const UserRegex regex = UserRegex::compile(QStringLiteral("\\b") + rare + QStringLiteral("\\w*"), false);
    constexpr int kRounds = 5;
    std::vector<double> words, patterns;
    for (int i = 0; i < kRounds; ++i) {
        for (auto* times : {&words, &patterns}) {
            QCoro::waitFor(library->db().transaction([i](SqlConnection& c) {
                c.execute(QStringLiteral("UPDATE conversations SET updated_at = ? WHERE id = 't7'"), {qint64{7 + i}},
                          {QStringLiteral("conversations")});
            }));
            QElapsedTimer timer;
            timer.start();
            library->onReader([&](SqlConnection& c) {
                if (times == &words) {
                    SearchRepository::searchDialogs(c, rare, false, std::nullopt, false);
                } else {
                    SearchRepository::searchDialogsByRegex(c, regex, std::nullopt);
                }
            });
            times->push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    std::sort(words.begin(), words.end());
    std::sort(patterns.begin(), patterns.end());
    std::printf("First search after a commit (median of %d): rare word %.3f ms, regex/word %.3f ms\n", kRounds,
                words[kRounds / 2], patterns[kRounds / 2]);
}

void tagSearch(benchmark::State& state)
{
    library->onReader([&](SqlConnection& c) {
        for (auto _ : state) {
            state.counters["hits"] = static_cast<double>(
                SearchRepository::searchDialogsByTagIds(c, library->queries().tagIds, std::nullopt).size());
        }
    });
}

void syncOnePrompt(benchmark::State& state)
{
    library->onWorker([&](SqlConnection& c) {
        for (auto _ : state) {
            SearchRepository::syncDialogIndex(c, QStringLiteral("d4242"));
        }
    });
}

// Keeps each benchmark's mean real time per iteration, for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of the benchmark whose name begins with `prefix`, or -1.
    double timeOf(const std::string& prefix) const
    {
        for (const auto& [name, time] : times) {
            if (name.rfind(prefix, 0) == 0) {
                return time;
            }
        }
        return -1;
    }

    std::map<std::string, double> times;  // in the run's time unit (ms)
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Library built;
    library = &built;
    const Queries& q = built.queries();
    std::fprintf(stderr, "Queries: rare '%s' (%lld prompts), common '%s' (%lld), multi '%s' (%lld)\n",
                 qPrintable(q.rare), static_cast<long long>(q.rareDocs), qPrintable(q.common),
                 static_cast<long long>(q.commonDocs), qPrintable(q.multi), static_cast<long long>(q.multiDocs));

    // Interleaved, so that a burst of load from elsewhere hits both sides of
    // a ratio; the common word is slow enough that it needs a longer minimum
    // to run several iterations.
    for (const std::string which : {"rare", "common", "multi"}) {
        const double minTime = which == "common" ? 3.0 : 0.5;
        benchmark::RegisterBenchmark(("searchDialogs/" + which).c_str(), searchDialogs, which)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(minTime)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("rawFts5/" + which).c_str(), rawMatch, which)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(minTime)
            ->UseRealTime();
    }
    const std::vector<std::pair<std::string, QString>> patterns = {
        {"regex/word", QStringLiteral("\\b") + q.rare + QStringLiteral("\\w*")},
        {"regex/phrase", QStringLiteral("(?:fix|handle)\\s+(?:the\\s+)?error")},
        {"regex/catastrophic", QStringLiteral("(\\w+\\s?)+\\.$")},
    };
    for (const auto& [name, pattern] : patterns) {
        auto* b = benchmark::RegisterBenchmark(name.c_str(), regexSearch, pattern)
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        if (name == "regex/catastrophic") {
            b->Iterations(1);
        }
    }
    benchmark::RegisterBenchmark("rawPromptScan", rawPromptScan)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("tagSearch/two-tags", tagSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("rawTagIntersection", rawTagIntersection)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("syncDialogIndex/one-prompt", syncOnePrompt)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nFull-text search against the bare FTS5 query (target at most 1.3x):\n");
    for (const std::string which : {"rare", "common", "multi"}) {
        const double search = reporter.timeOf("searchDialogs/" + which + "/");
        const double raw = reporter.timeOf("rawFts5/" + which + "/");
        if (search >= 0 && raw > 0) {
            std::printf("  %-7s searchDialogs %9.3f ms   raw FTS5 %9.3f ms   ratio %.2fx\n", which.c_str(), search,
                        raw, search / raw);
        }
    }
    std::printf("Regular expressions over %d prompts (target under 150 ms; raw scan of the prompts %.3f ms):\n",
                kPrompts, reporter.timeOf("rawPromptScan/"));
    for (const auto& [name, pattern] : patterns) {
        const double time = reporter.timeOf(name + "/");
        if (time >= 0) {
            std::printf("  %-20s %9.3f ms   /%s/\n", name.c_str(), time, qPrintable(pattern));
        }
    }
    std::printf("Tag search (two tags): %.3f ms (target under 20 ms; raw intersection %.3f ms); index upkeep of "
                "one prompt: %.3f ms\n",
                reporter.timeOf("tagSearch/"), reporter.timeOf("rawTagIntersection/"),
                reporter.timeOf("syncDialogIndex/"));
    printFirstSearchAfterCommit();
    printAutosaveLatency();
    return 0;
}
