// The library search at scale: 100,000 prompts of realistic length over a
// skewed vocabulary in 25,000 tasks (a tenth of them without prompts, many
// with notes), with the sync bookkeeping of a synced library (most rows known
// to the server, a few waiting for a delete, some tasks archived), built once
// into a temporary database. Measures the full-text prompt search against the
// bare FTS5 query it is built on, the regular-expression search over the whole
// library and the tag search against a plain scan of the same rows, and
// prints the ratios. Searches run on the read-only worker, as in the app.
#include "bench_library.h"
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

using bench::kPrompts;
using bench::kTags;
using bench::kTasks;

struct Queries {
    QString rare;
    QString common;
    QString multi;
    qint64 rareDocs = 0;
    qint64 commonDocs = 0;
    qint64 multiDocs = 0;
    QStringList tagIds;
};

// The shared benchmark library and the queries chosen from it.
class Library {
public:
    Library()
    {
        lib_.onWorker([this](SqlConnection& c) { chooseQueries(c); });
    }

    AppDatabase& db() { return lib_.db(); }
    const Queries& queries() const { return queries_; }
    // Runs fn on the database's writer.
    void onWorker(const std::function<void(SqlConnection&)>& fn) { lib_.onWorker(fn); }
    // Runs fn on the read-only worker, where every search runs.
    void onReader(const std::function<void(SqlConnection&)>& fn) { lib_.onReader(fn); }

private:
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

    bench::BenchLibrary lib_;
    Queries queries_;
};

Library* library = nullptr;

// The query the full-text search rests on, straight through SQLite: the same
// MATCH with the same snippet() and bm25(), every row stepped and read.
qint64 rawFts(SqlConnection& c, const QString& expression, bool joinedToPrompts = false)
{
    static const QString sql = QString::fromUtf8(
        "SELECT dialog_id, conversation_id, snippet(dialog_fts, 2, '<mark>', '</mark>', ' \xE2\x80\xA6 ', 18), "
        "bm25(dialog_fts, 4.0, 1.5, 1.0, 0.6) AS rank FROM dialog_fts WHERE dialog_fts MATCH ? ORDER BY rank");
    // The least a search can read: each hit's prompt row too, to know the
    // prompt still exists and which task holds it.
    static const QString joinedSql = QString::fromUtf8(
        "SELECT f.dialog_id, d.conversation_id, snippet(dialog_fts, 2, '<mark>', '</mark>', ' \xE2\x80\xA6 ', 18), "
        "bm25(dialog_fts, 4.0, 1.5, 1.0, 0.6) AS rank FROM dialog_fts f JOIN dialogs d ON d.id = f.dialog_id "
        "WHERE dialog_fts MATCH ? ORDER BY rank");
    SqlStatement statement(c, joinedToPrompts ? joinedSql : sql, {expression});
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
        SearchRepository::searchDialogs(c, query, {}, std::nullopt);
        for (auto _ : state) {
            const auto results = SearchRepository::searchDialogs(c, query, {}, std::nullopt);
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

void rawMatchJoined(benchmark::State& state, const std::string& which)
{
    const QString expression = expressionOf(queryNamed(which));
    library->onReader([&](SqlConnection& c) {
        for (auto _ : state) {
            state.counters["hits"] = static_cast<double>(rawFts(c, expression, true));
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

// The rare-word and regex searches right after an autosave committed: what
// the read-only connection kept between searches re-reads the changed rows.
void printFirstSearchAfterCommit()
{
    const QString rare = library->queries().rare;
    const UserRegex regex = UserRegex::compile(QStringLiteral("\\b") + rare + QStringLiteral("\\w*"), false);
    constexpr int kRounds = 5;
    std::vector<double> words, patterns;
    for (int i = 0; i < kRounds; ++i) {
        for (auto* times : {&words, &patterns}) {
            // What an autosave commits: the draft, its index rows, and the
            // task's activity time.
            QCoro::waitFor(library->db().transaction([i](SqlConnection& c) {
                const std::optional<SqlRow> dialog = c.selectFirst(
                    QStringLiteral("SELECT id FROM dialogs WHERE conversation_id = 't7' ORDER BY rowid LIMIT 1"));
                if (dialog) {
                    const QString id = dialog->text(QStringLiteral("id"));
                    c.execute(QStringLiteral("UPDATE dialogs SET draft_text = draft_text || ' more', updated_at = ? "
                                             "WHERE id = ?"),
                              {qint64{7 + i}, id}, {QStringLiteral("dialogs")});
                    SearchRepository::syncDialogIndex(c, id);
                }
                c.execute(QStringLiteral("UPDATE conversations SET updated_at = ?, last_activity_at = ? WHERE id = 't7'"),
                          {qint64{7 + i}, qint64{7 + i}}, {QStringLiteral("conversations")});
            }));
            QElapsedTimer timer;
            timer.start();
            library->onReader([&](SqlConnection& c) {
                if (times == &words) {
                    SearchRepository::searchDialogs(c, rare, {}, std::nullopt);
                } else {
                    SearchRepository::searchDialogsByRegex(c, regex, std::nullopt);
                }
            });
            times->push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    std::sort(words.begin(), words.end());
    std::sort(patterns.begin(), patterns.end());
    std::printf("First search after an autosave (median of %d): rare word %.3f ms, regex/word %.3f ms\n", kRounds,
                words[kRounds / 2], patterns[kRounds / 2]);
}

void tagSearch(benchmark::State& state)
{
    library->onReader([&](SqlConnection& c) {
        // Warm, as the other searches are measured.
        SearchRepository::searchDialogsByTagIds(c, library->queries().tagIds, std::nullopt);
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
// Rounds of each rare and multi-word comparison.
constexpr int kRatioRounds = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? -1 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string listed(const std::vector<double>& ratios)
{
    std::string out;
    for (const double ratio : ratios) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s%.2f", out.empty() ? "" : " ", ratio);
        out += buffer;
    }
    return out;
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                ordered.emplace_back(run.benchmark_name(), run.GetAdjustedRealTime());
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

    // The times of the benchmarks whose names begin with `prefix`, in the
    // order they ran.
    std::vector<double> timesOf(const std::string& prefix) const
    {
        std::vector<double> found;
        for (const auto& [name, time] : ordered) {
            if (name.rfind(prefix, 0) == 0) {
                found.push_back(time);
            }
        }
        return found;
    }

    std::map<std::string, double> times;  // in the run's time unit (ms)
    std::vector<std::pair<std::string, double>> ordered;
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

    // Interleaved in rounds, so that a burst of load from elsewhere hits both
    // sides of a ratio, and the ratio is the median of the rounds'. The
    // common word is slow enough that it needs a longer minimum to run
    // several iterations, and so fewer rounds.
    for (const std::string which : {"rare", "common", "multi"}) {
        const bool common = which == "common";
        const int rounds = common ? 3 : kRatioRounds;
        const double minTime = common ? 1.5 : 0.25;
        for (int round = 0; round < rounds; ++round) {
            const std::string suffix = which + "/round:" + std::to_string(round);
            benchmark::RegisterBenchmark(("searchDialogs/" + suffix).c_str(), searchDialogs, which)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(minTime)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("rawFts5/" + suffix).c_str(), rawMatch, which)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(minTime)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("rawFts5JoinedToPrompts/" + suffix).c_str(), rawMatchJoined, which)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(minTime)
                ->UseRealTime();
        }
    }
    const std::vector<std::pair<std::string, QString>> patterns = {
        {"regex/word", QStringLiteral("\\b") + q.rare + QStringLiteral("\\w*")},
        {"regex/phrase", QStringLiteral("(?:fix|handle)\\s+(?:the\\s+)?error")},
        // No run of characters that every match holds: the engine sees every prompt.
        {"regex/no-run", QStringLiteral("\\d{3,}")},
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

    std::printf("\nFull-text search against the bare FTS5 query (target at most 1.3x; medians of the rounds):\n");
    for (const std::string which : {"rare", "common", "multi"}) {
        const std::vector<double> search = reporter.timesOf("searchDialogs/" + which + "/");
        const std::vector<double> raw = reporter.timesOf("rawFts5/" + which + "/");
        const std::vector<double> joined = reporter.timesOf("rawFts5JoinedToPrompts/" + which + "/");
        if (search.empty() || search.size() != raw.size() || search.size() != joined.size()) {
            continue;
        }
        std::vector<double> overRaw;
        std::vector<double> overJoined;
        for (size_t i = 0; i < search.size(); ++i) {
            overRaw.push_back(search[i] / raw[i]);
            overJoined.push_back(search[i] / joined[i]);
        }
        std::printf("  %-7s searchDialogs %9.3f ms   raw FTS5 %9.3f ms   ratio %.2fx (rounds %s)\n", which.c_str(),
                    median(search), median(raw), median(overRaw), listed(overRaw).c_str());
        // The floor: each hit's prompt row must be read to know it exists
        // and which task holds it.
        std::printf("  %-7s raw FTS5 joined to the prompts (the floor) %9.3f ms; search over it %.2fx\n", "",
                    median(joined), median(overJoined));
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
