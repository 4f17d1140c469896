// The conversation pane's timeline on a task of 500 prompts (short and
// 4,000-character texts, tags, attachments, notes): the 500 exact extents
// measured collapsed, a width change measured again, the rows laid out in
// the timeline's model, the window of rows the view builds per scroll step
// (the UI-thread model work of a frame, median and p95) and the eager
// window of the quick-search overlay. Prints figures; asserts nothing.
#include "presentation/screens/pane/dialog_timeline_metrics.h"
#include "presentation/screens/pane/dialog_timeline_model.h"
#include "presentation/theme/app_theme.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvane;

namespace {

std::vector<DialogTimelineEntry> promptEntries(int count)
{
    std::vector<DialogTimelineEntry> entries;
    const QString longText = QString(QStringLiteral("Refactor the parser so that every token keeps its source span. "))
                                 .repeated(64)
                                 .left(4000);
    DialogTimelineEntry notes;
    notes.kind = DialogTimelineEntry::Kind::notes;
    notes.key = QStringLiteral("notes");
    notes.text = QStringLiteral("Read https://example.com/rfc first.\nKeep the API stable.");
    entries.push_back(notes);
    for (int i = 0; i < count; ++i) {
        DialogTimelineEntry e;
        e.kind = DialogTimelineEntry::Kind::dialog;
        e.key = QStringLiteral("d%1").arg(i);
        DialogListItem item;
        item.dialog.id = e.key;
        item.dialog.draftText = i % 3 == 0 ? longText : QStringLiteral("Write the tests for step %1").arg(i);
        item.dialog.createdAt = 1'700'000'000'000 + i;
        item.dialog.updatedAt = item.dialog.createdAt;
        item.tagNames = {QStringLiteral("parser"), QStringLiteral("tag-%1").arg(i % 7)};
        item.attachmentCount = i % 4;
        e.item = item;
        e.index = i;
        e.promptCount = count;
        entries.push_back(std::move(e));
    }
    return entries;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const AppThemeData& theme = AppThemeCatalog::of(AppThemeId::vibing).themeData;
    const DialogTimelineLayoutMetrics metrics = DialogTimelineLayoutMetrics::fromTheme(theme);
    auto extents = [&metrics](const DialogTimelineEntry& e, double width) {
        switch (e.kind) {
        case DialogTimelineEntry::Kind::notes:
            return metrics.notesExtentFor(e.text, width);
        case DialogTimelineEntry::Kind::hint:
            return metrics.hintExtentFor(width);
        case DialogTimelineEntry::Kind::dialog:
            break;
        }
        return metrics.dialogExtentFor({.item = &*e.item, .effectivelyExpanded = e.effectivelyExpanded,
                                        .attachmentsExpanded = e.attachmentsExpanded, .showCreationDate = true},
                                       width);
    };
    const std::vector<DialogTimelineEntry> entries = promptEntries(500);

    std::printf("Timeline of one task with 500 prompts and notes (%zu entries)\n", entries.size());
    for (int run = 0; run < 3; ++run) {
        DialogTimelineModel model(extents);
        QElapsedTimer t;
        t.start();
        model.setWidth(720);
        model.setEntries(entries);
        const double first = ms(t);
        t.restart();
        model.setWidth(560);
        const double rewidth = ms(t);
        t.restart();
        model.setEntries(entries);
        const double unchanged = ms(t);

        DialogTimelineWindowModel window(model);
        std::vector<double> frames;
        const double viewport = 800;
        for (double offset = 0; offset < model.totalExtent(); offset += 40) {
            t.restart();
            window.setViewport(offset, viewport);
            frames.push_back(ms(t));
        }
        t.restart();
        window.setEager(true);
        const double eager = ms(t);
        std::printf("  run %d: 500 extents collapsed %7.2f ms (target < 20)  width change %7.2f ms (target < 50)\n"
                    "         unchanged rows again %6.2f ms  total %.0f px\n"
                    "         window per scroll step (40 px): median %.3f ms  p95 %.3f ms over %zu steps\n"
                    "         eager window (all rows) %.2f ms\n",
                    run, first, rewidth, unchanged, model.totalExtent(), percentile(frames, 0.5),
                    percentile(frames, 0.95), frames.size(), eager);
    }
    return 0;
}
