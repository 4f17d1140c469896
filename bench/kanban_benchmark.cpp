// The board's model work on 10,000 tasks over 50 projects (every status and
// priority, a fifth DONE over a year, some pinned): the search texts
// prepared once per task list, filter plus organise per keystroke, a
// grouping or order switch, the rows of every column with their tops, and
// the window of rows a column view builds per scroll step. Prints figures;
// asserts nothing.
#include "bench_support.h"
#include "core/utils/clock.h"
#include "presentation/kanban/conversation_kanban_column.h"
#include "presentation/kanban/conversation_kanban_filtering.h"
#include "presentation/kanban/conversation_kanban_organizer.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace corvane;
using bench::percentile;

namespace {

std::vector<ConversationSummary> generate(int count, int projects)
{
    std::mt19937 random(7);
    const QStringList words{QStringLiteral("login"), QStringLiteral("parser"), QStringLiteral("release"),
                            QStringLiteral("invoice"), QStringLiteral("layout"), QStringLiteral("sync"),
                            QStringLiteral("draft"), QStringLiteral("review"), QStringLiteral("budget")};
    const QStringList statuses{QStringLiteral("DRAFT"), QStringLiteral("OPEN"), QStringLiteral("EXECUTING"),
                               QStringLiteral("REJECTED")};
    const qint64 now = Clock::system().nowMs();
    const qint64 year = 365LL * 86'400'000;
    std::vector<ConversationSummary> all;
    for (int i = 0; i < count; ++i) {
        ConversationSummary s;
        s.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
        const int project = int(random() % unsigned(projects));
        s.projectId = QStringLiteral("p%1").arg(project);
        s.projectName = QStringLiteral("Project %1").arg(project);
        s.status = i % 5 == 0 ? QStringLiteral("DONE") : statuses[int(random() % 4)];
        s.priority = 1 + qint64(random() % 5);
        s.pinned = random() % 40 == 0;
        s.explicitTitle = words[int(random() % 9)] + QLatin1Char(' ') + words[int(random() % 9)] + QStringLiteral(" #")
                          + QString::number(i);
        s.derivedTitle = s.explicitTitle.value();
        s.taskNotes = i % 3 == 0 ? QStringLiteral("Notes about the ") + words[int(random() % 9)] : QString();
        s.previewText = QStringLiteral("Please ") + words[int(random() % 9)] + QStringLiteral(" the ")
                        + words[int(random() % 9)] + QStringLiteral(" and report back with the details.");
        s.createdAt = now - qint64(random() % quint64(year));
        s.updatedAt = s.createdAt + qint64(random() % 86'400'000);
        s.lastActivityAt = s.updatedAt;
        if (s.status == QLatin1String("DONE")) {
            s.completedAt = s.updatedAt;
        }
        all.push_back(std::move(s));
    }
    return all;
}

// A copy with strings of its own, as a list read again by the database
// worker arrives: equal texts, no shared storage.
QString detached(const QString& text)
{
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

std::vector<ConversationSummary> readAgain(const std::vector<ConversationSummary>& tasks)
{
    std::vector<ConversationSummary> copy = tasks;
    for (ConversationSummary& s : copy) {
        for (QString* text : {&s.id, &s.projectId, &s.status, &s.derivedTitle, &s.taskNotes, &s.previewText,
                              &s.projectName}) {
            *text = detached(*text);
        }
        if (s.explicitTitle) {
            s.explicitTitle = detached(*s.explicitTitle);
        }
    }
    return copy;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    using G = ConversationKanbanGroupingMode;
    using O = ConversationKanbanOrderMode;
    std::vector<ConversationSummary> tasks = generate(10'000, 50);
    std::printf("Board model over %zu tasks in 50 projects\n", tasks.size());
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        ConversationKanbanTaskIndex index(tasks);
        const double prepareIndex = ms(t);
        t.restart();
        index.prepareSearchTexts();
        const double prepareTexts = ms(t);

        // Typing "release review" one character at a time: what the board
        // does per keystroke (filter over the index, organise).
        const QString typed = QStringLiteral("release review");
        std::vector<double> keystrokes;
        for (int n = 1; n <= typed.size(); ++n) {
            t.restart();
            const auto found =
                ConversationKanbanFilterEngine::match(index, {ConversationStatusFilter::all(), std::nullopt, typed.left(n)});
            const auto board = ConversationKanbanOrganizer::build(tasks, index, &found.matched, G::status, O::recentActivity);
            keystrokes.push_back(ms(t));
        }
        t.restart();
        const auto all = ConversationKanbanFilterEngine::match(index, {});
        const auto byStatus = ConversationKanbanOrganizer::build(tasks, index, &all.matched, G::status, O::recentActivity);
        const double unfiltered = ms(t);
        std::vector<double> switches;
        for (auto [g, o] : {std::pair{G::priority, O::recentActivity}, std::pair{G::priority, O::secondaryGrouping},
                            std::pair{G::status, O::secondaryGrouping}, std::pair{G::status, O::recentActivity}}) {
            t.restart();
            const auto board = ConversationKanbanOrganizer::build(tasks, index, &all.matched, g, o);
            switches.push_back(ms(t));
        }

        // The rows of every column (what a first show costs).
        std::map<QString, std::unique_ptr<ConversationKanbanColumnState>> columns;
        t.restart();
        for (const auto& data : byStatus.columns) {
            auto& column = columns[data.id];
            column = std::make_unique<ConversationKanbanColumnState>(data.id, Clock::system());
            column->setInputs({.column = data, .groupingMode = G::status, .orderMode = O::recentActivity});
            column->setViewport(0, 900);
        }
        const double rows = ms(t);
        int built = 0;
        for (const auto& [id, column] : columns) {
            built += column->window()->rowCount();
        }

        // One task changed while the board shows: the list arrives again from
        // the worker (fresh strings; made before the clock starts), the old one
        // is let go, the index is made from the previous one, then filter,
        // organise and every column's rows by key. Without a search, and with
        // one active (its texts carried over).
        const auto oneChange = [&](const QString& query, int taskIndex) {
            std::vector<ConversationSummary> arrived = readAgain(tasks);
            arrived[size_t(taskIndex)].explicitTitle = QStringLiteral("renamed review %1").arg(run);
            arrived[size_t(taskIndex)].lastActivityAt += 3'600'000;
            if (!query.isEmpty()) {
                index.prepareSearchTexts();
            }
            t.restart();
            tasks = std::move(arrived);
            index = ConversationKanbanTaskIndex(tasks, &index);
            const ConversationKanbanFilters filters{ConversationStatusFilter::all(), std::nullopt, query};
            if (filters.hasQuery()) {
                index.prepareSearchTexts();
            }
            const auto found = ConversationKanbanFilterEngine::match(index, filters);
            const auto board = ConversationKanbanOrganizer::build(tasks, index, &found.matched, G::status, O::recentActivity);
            for (const auto& data : board.columns) {
                auto& column = columns[data.id];
                if (!column) {
                    column = std::make_unique<ConversationKanbanColumnState>(data.id, Clock::system());
                }
                column->setInputs({.column = data, .groupingMode = G::status, .orderMode = O::recentActivity});
            }
            return ms(t);
        };
        const double changed = oneChange(QString(), 1234 + run);
        const double changedSearching = oneChange(QStringLiteral("review"), 2345 + run);
        const double changedBack = oneChange(QString(), 3456 + run);

        // Scrolling the largest column.
        ConversationKanbanColumnState* open = columns[QStringLiteral("OPEN")].get();
        std::vector<double> steps;
        for (double offset = 0; offset < open->totalExtent(); offset += 40) {
            t.restart();
            open->setViewport(offset, 900);
            steps.push_back(ms(t));
        }
        std::printf("  run %d: index %.2f ms, search texts %.2f ms (once per list)\n"
                    "         keystroke filter+organise median %.2f ms max %.2f ms (target < 5)\n"
                    "         unfiltered filter+organise %.2f ms; grouping/order switch max %.2f ms (target < 5)\n"
                    "         rows of all columns %.2f ms (%d row items near the viewports of %zu columns)\n"
                    "         one task changed, list arrives to rows by key: %.2f ms, %.2f ms searching, %.2f ms after (target < 16)\n"
                    "         window per 40 px scroll step median %.3f ms p95 %.3f ms over %zu steps\n",
                    run, prepareIndex, prepareTexts, percentile(keystrokes, 0.5), percentile(keystrokes, 1.0),
                    unfiltered, percentile(switches, 1.0), rows, built, columns.size(), changed, changedSearching,
                    changedBack, percentile(steps, 0.5), percentile(steps, 0.95), steps.size());
    }
    return 0;
}
