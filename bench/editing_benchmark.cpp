// The editing core on a 100,000-prompt library: re-indexing one prompt (with
// the old whole-table scan beside it as the anchor), one autosave write of a
// 10,000-character prompt on the database worker, and the UI-thread time of
// one keystroke through the composer's text model and the editor service.
// Each iteration is timed alone; the counters give the spread (p50, p90, p99,
// max) and a summary with the targets follows the table.
#include "bench_library.h"

#include "application/services/conversation_editor_service.h"
#include "application/services/conversation_editor_store.h"
#include "core/utils/clock.h"
#include "core/utils/id_generator.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/repositories/search_repository.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::bench;

namespace {

BenchLibrary* library = nullptr;

struct Spread {
    double p50 = -1;
    double p90 = -1;
    double p99 = -1;
    double max = -1;
};

std::map<std::string, Spread> spreads;  // by benchmark name, in ms

Spread spreadOf(std::vector<double> ms)
{
    Spread s;
    if (ms.empty()) {
        return s;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    s.p50 = at(0.5);
    s.p90 = at(0.9);
    s.p99 = at(0.99);
    s.max = ms.back();
    return s;
}

void report(benchmark::State& state, const std::string& name, const std::vector<double>& ms)
{
    const Spread s = spreadOf(ms);
    spreads[name] = s;
    state.counters["p50_ms"] = s.p50;
    state.counters["p90_ms"] = s.p90;
    state.counters["p99_ms"] = s.p99;
    state.counters["max_ms"] = s.max;
}

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QString anyPrompt(std::mt19937_64& random)
{
    return QStringLiteral("d%1").arg(std::uniform_int_distribution<int>(0, kPrompts - 1)(random));
}

// A prompt body of about `length` characters, in lines of ordinary words.
QString longText(int length)
{
    static const QStringList words = QStringLiteral(
        "refactor the parser so that each token keeps its source range and the error messages point at the "
        "offending column then add tests for unterminated strings nested comments and a file without newline")
                                         .split(QLatin1Char(' '));
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        text += words[i % words.size()];
        text += i % 13 == 12 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    text.truncate(length);
    return text;
}

// The 2 s index refresh of one prompt as it runs: one transaction on the worker.
void reindexByLookup(benchmark::State& state)
{
    std::mt19937_64 random(11);
    std::vector<double> ms;
    library->onWorker([&](SqlConnection& c) {
        for (auto _ : state) {
            const QString id = anyPrompt(random);
            QElapsedTimer timer;
            timer.start();
            SqlTransaction transaction(c);
            SearchRepository::syncDialogIndex(c, id);
            transaction.commit();
            ms.push_back(msSince(timer));
            state.SetIterationTime(ms.back() / 1000);
        }
    });
    report(state, "reindex", ms);
}

// The anchor: the same refresh with the delete by "WHERE dialog_id = ?",
// which reads every row of the full-text content (dialog_id is UNINDEXED).
void reindexByScan(benchmark::State& state)
{
    std::mt19937_64 random(12);
    std::vector<double> ms;
    library->onWorker([&](SqlConnection& c) {
        for (auto _ : state) {
            const QString id = anyPrompt(random);
            QElapsedTimer timer;
            timer.start();
            SqlTransaction transaction(c);
            c.execute(QStringLiteral("DELETE FROM dialog_fts WHERE dialog_id = ?"), {id}, {});
            SearchRepository::syncDialogIndex(c, id);  // its own delete finds nothing left
            transaction.commit();
            ms.push_back(msSince(timer));
            state.SetIterationTime(ms.back() / 1000);
        }
    });
    report(state, "reindex-scan", ms);
}

// The editor on a task of its own (removed again at the end, so that a kept
// library stays as it was), with one 10,000-character prompt.
struct EditedPrompt {
    IdGenerator ids;
    DisabledForegroundAutoSyncDispatcher noSync;
    std::unique_ptr<ConversationEditorService> editor;
    QString taskId;
    QString dialogId;

    EditedPrompt()
    {
        ConversationEditorService::Collaborators c;
        c.db = &library->db();
        c.ids = &ids;
        c.dispatcher = &noSync;
        editor = std::make_unique<ConversationEditorService>(c);
        QCoro::waitFor(editor->initialize());
        taskId = QCoro::waitFor(editor->createConversationWithoutSelection(1));
        QCoro::waitFor(editor->selectConversation(taskId));
        editor->composerController()->setText(longText(10000));
        QCoro::waitFor(editor->flush());
        dialogId = editor->context()->dialogId;
    }

    ~EditedPrompt()
    {
        QCoro::waitFor(editor->deleteConversation(taskId));
        editor.reset();
    }

    // One typed character at the caret, as the text area hands it over.
    void typeOneCharacter(QChar character)
    {
        ComposerTextController* composer = editor->composerController();
        ComposerValue value = composer->value();
        const qsizetype caret = value.selection.extentOffset;
        value.text.insert(caret, character);
        value.selection = TextSelection::collapsed(caret + 1);
        composer->setValue(value);
    }
};

EditedPrompt* edited = nullptr;

// The autosave's job on the worker (row, task preview, pending-checkpoint
// mark, commit), timed inside the job. Every 10,000-character write adds
// pages to the WAL, so SQLite's auto-checkpoint lands in some of them.
void autosaveWrite(benchmark::State& state, bool autoCheckpoint)
{
    ConversationEditorStore store(edited->ids, Clock::system());
    const QString base = longText(10000);
    const QString dialogId = edited->dialogId;
    const QString taskId = edited->taskId;
    if (!autoCheckpoint) {
        library->onWorker([](SqlConnection& c) { c.executeScript(QStringLiteral("PRAGMA wal_autocheckpoint = 0;")); });
    }
    std::vector<double> ms;
    int round = 0;
    for (auto _ : state) {
        DialogUpdateRequest request;
        request.dialogId = dialogId;
        request.conversationId = taskId;
        request.text = base;
        request.text[(round * 37) % base.size()] = QLatin1Char("abcdefgh"[round % 8]);
        request.text += QString::number(round++);
        request.updatedAt = Clock::system().nowMs();
        request.markCheckpointPending = true;
        double elapsed = 0;
        library->onWorker([&](SqlConnection& c) {
            QElapsedTimer timer;
            timer.start();
            SqlTransaction transaction(c);
            store.updateDialog(c, request);
            transaction.commit();
            elapsed = msSince(timer);
        });
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    if (!autoCheckpoint) {
        library->onWorker([](SqlConnection& c) {
            c.executeScript(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE); PRAGMA wal_autocheckpoint = 1000;"));
        });
    }
    report(state, autoCheckpoint ? "autosave" : "autosave-no-autocheckpoint", ms);
}

// What the user waits for at most: one typed character, then the flush the
// 400 ms timer would run, from the UI thread until its write is in.
void autosaveThroughService(benchmark::State& state)
{
    std::vector<double> ms;
    for (auto _ : state) {
        edited->typeOneCharacter(QLatin1Char('k'));
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(edited->editor->flush());
        ms.push_back(msSince(timer));
        state.SetIterationTime(ms.back() / 1000);
    }
    report(state, "autosave-service", ms);
}

// The UI thread's share of one keystroke: the text model takes the value,
// the editor service records the undo step and restarts the autosave timer.
// The autosave itself runs every 40 keystrokes, untimed.
void keystroke(benchmark::State& state)
{
    std::vector<double> ms;
    int typed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        edited->typeOneCharacter(QLatin1Char("etaoin srh"[typed % 10]));
        ms.push_back(msSince(timer));
        state.SetIterationTime(ms.back() / 1000);
        if (++typed % 40 == 0) {
            state.PauseTiming();
            QCoro::waitFor(edited->editor->flush());
            state.ResumeTiming();
        }
    }
    report(state, "keystroke", ms);
}

void printSpread(const char* what, const std::string& name, const char* target)
{
    const auto it = spreads.find(name);
    if (it == spreads.end()) {
        return;
    }
    const Spread& s = it->second;
    std::printf("  %-58s median %8.3f ms  p90 %8.3f ms  p99 %8.3f ms  max %8.3f ms%s\n", what, s.p50, s.p90, s.p99,
                s.max, target);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchLibrary built;
    library = &built;
    EditedPrompt prompt;
    edited = &prompt;

    benchmark::RegisterBenchmark("reindexOnePrompt/lookup", reindexByLookup)
        ->Iterations(500)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reindexOnePrompt/old-scan", reindexByScan)
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("autosave10k/worker", autosaveWrite, true)
        ->Iterations(1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("autosave10k/worker-no-autocheckpoint", autosaveWrite, false)
        ->Iterations(1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("autosave10k/service-flush", autosaveThroughService)
        ->Iterations(300)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("keystroke10k/ui-thread", keystroke)
        ->Iterations(2000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nEditing on %d prompts:\n", kPrompts);
    printSpread("re-index one prompt (index lookup)", "reindex", "   target median < 1 ms");
    printSpread("re-index one prompt (old scan, anchor)", "reindex-scan", "");
    printSpread("autosave write, 10,000 characters (worker)", "autosave", "   target < 5 ms");
    printSpread("autosave write, 10,000 characters (auto-checkpoint off)", "autosave-no-autocheckpoint", "");
    printSpread("autosave through the service (UI thread waits)", "autosave-service", "");
    printSpread("keystroke, UI thread (text model + editor service)", "keystroke", "   target < 1 ms");
    return 0;
}
