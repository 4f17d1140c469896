// The pure parts of the timeline's extents and the notes' links: the wrap
// measurement, the attachment section, the search rule of the expansion,
// labels, link detection and the notes' double click.
#include "presentation/screens/pane/conversation_notes_card_region.h"
#include "presentation/screens/pane/dialog_card_services.h"
#include "presentation/screens/pane/dialog_timeline_metrics.h"
#include "presentation/screens/pane/link_detection.h"
#include "infrastructure/clipboard/prompt_clipboard_service.h"
#include "presentation/theme/app_theme.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane;

namespace {

DialogListItem itemWithText(const QString& draft, const QString& saved = {})
{
    DialogListItem item;
    item.dialog.id = QStringLiteral("d1");
    item.dialog.draftText = draft;
    item.latestSavedText = saved;
    return item;
}

}  // namespace

TEST(WrapMeasurement, LinesBreakOnlyWhenTheNextItemDoesNotFit)
{
    const QList<QSizeF> three{{100, 20}, {100, 24}, {100, 20}};
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QList<QSizeF> sizes;
        double maxWidth;
        double height;
    } cases[] = {
        {"first two share a line (206 <= 210)", three, 210, 50},
        {"each on its own line at 205", three, 205, 76},
        {"exactly full line", three, 206, 50},
        {"nothing", {}, 100, 0},
        {"infinite width: one line", three, inf, 24},
        {"an item wider than the line stays on an empty line", {{300, 10}, {20, 12}}, 100, 28},
        {"a negative width counts as 0", {{10, 10}, {10, 10}}, -50, 26},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(wrapMeasurementHeight(c.sizes, c.maxWidth), c.height) << c.name;
    }
}

TEST(DialogTimelineMetrics, AttachmentSectionCountsTheTilesTheStripShows)
{
    const DialogTimelineLayoutMetrics metrics =
        DialogTimelineLayoutMetrics::fromTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
    // 200 px holds three 54 px tiles a line (54 * 3 + 12 = 174).
    struct Case {
        qint64 count;
        bool expanded;
        double height;
    } cases[] = {
        {0, false, 8},            // a gap only
        {1, false, 54 + 16},      // one line
        {4, false, 114 + 16},     // four tiles, no "+" tile: two lines
        {5, false, 114 + 16},     // four and the "+1" tile
        {7, false, 114 + 16},     // four and the "+3" tile
        {7, true, 174 + 16},      // all seven: three lines
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(metrics.attachmentsSectionHeight(c.count, c.expanded, 200), c.height)
            << c.count << (c.expanded ? " expanded" : " collapsed");
    }
}

TEST(DialogTimelineMetrics, AHitInTheCutPartExpandsThePromptAndItsExtent)
{
    const QString longText = QString(400, u'a') + QStringLiteral(" needle");
    const DialogListItem item = itemWithText(longText);
    const TextMatchHighlight beyond{{401, 407}, true, false};
    const TextMatchHighlight within{{0, 5}, false, false};
    EXPECT_FALSE(dialogHasEffectivelyExpandedPrompt(false, item, {}));
    EXPECT_FALSE(dialogHasEffectivelyExpandedPrompt(false, item, {within}));
    EXPECT_TRUE(dialogHasEffectivelyExpandedPrompt(false, item, {within, beyond}));
    EXPECT_TRUE(dialogHasEffectivelyExpandedPrompt(true, item, {}));

    const DialogTimelineLayoutMetrics metrics =
        DialogTimelineLayoutMetrics::fromTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
    const double collapsed = metrics.dialogExtentFor({&item, false, false, true}, 500);
    const double expanded = metrics.dialogExtentFor({&item, true, false, true}, 500);
    EXPECT_LT(collapsed, expanded);
    EXPECT_TRUE(dialogPromptProjection(item, false).displayText().endsWith(QStringLiteral("...")));
}

TEST(DialogTimelineMetrics, BodyTextLabelsAndNarrowWidths)
{
    EXPECT_EQ(dialogBodyText(itemWithText(QStringLiteral("draft"), QStringLiteral("saved"))), QStringLiteral("draft"));
    EXPECT_EQ(dialogBodyText(itemWithText(QString(), QStringLiteral("saved"))), QStringLiteral("saved"));
    EXPECT_EQ(attachmentCountLabel(1), QStringLiteral("1 attachment"));
    EXPECT_EQ(attachmentCountLabel(2), QStringLiteral("2 attachments"));
    const std::pair<const char*, const char*> labels[] = {
        {"report.final.pdf", "PDF"}, {".env", "FILE"}, {"notes.", "FILE"}, {"Makefile", "FILE"}, {"photo.JPG", "JPG"},
        {"data.bin", "BIN"}};
    for (const auto& [name, label] : labels) {
        EXPECT_EQ(attachmentExtensionLabel(QString::fromUtf8(name)), QString::fromUtf8(label)) << name;
    }

    // No width is negative: every measurement gets at least 1 px.
    const DialogTimelineLayoutMetrics metrics =
        DialogTimelineLayoutMetrics::fromTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
    const DialogListItem item = itemWithText(QStringLiteral("Split the tokenizer"));
    EXPECT_GT(metrics.dialogExtentFor({&item, false, false, false}, 0), 0);
    EXPECT_GT(metrics.notesExtentFor(QString(), -10), 0);
    EXPECT_GT(metrics.hintExtentFor(0), 0);
    // The narrow layout neither shows nor measures the creation date, so it can only be shorter.
    EXPECT_LE(metrics.dialogExtentFor({&item, false, false, false}, 120),
              metrics.dialogExtentFor({&item, false, false, true}, 120));
}

TEST(NoteLinks, SegmentsFollowTheLinkRules)
{
    struct Expected {
        QString text;
        bool isLink;
    };
    struct Case {
        const char* name;
        QString notes;
        QList<Expected> segments;
    } cases[] = {
        {"closing parenthesis and full stop stay plain",
         QStringLiteral("(see https://example.com/a).") ,
         {{QStringLiteral("(see "), false}, {QStringLiteral("https://example.com/a"), true}, {QStringLiteral(")."), false}}},
        {"capitals", QStringLiteral("HTTPS://EXAMPLE.COM"), {{QStringLiteral("HTTPS://EXAMPLE.COM"), true}}},
        {"another scheme is plain", QStringLiteral("ftp://files.example.com"),
         {{QStringLiteral("ftp://files.example.com"), false}}},
        {"a less-than sign ends a link", QStringLiteral("http://a.io<b>"),
         {{QStringLiteral("http://a.io"), true}, {QStringLiteral("<b>"), false}}},
        {"white space ends a link", QStringLiteral("http://a.io next"),
         {{QStringLiteral("http://a.io"), true}, {QStringLiteral(" next"), false}}},
        {"no authority is plain", QStringLiteral("see http://..."), {{QStringLiteral("see "), false}, {QStringLiteral("http://..."), false}}},
        {"a bad address is plain", QStringLiteral("http://exa mple"),
         {{QStringLiteral("http://exa"), true}, {QStringLiteral(" mple"), false}}},
        {"an invalid host is plain", QStringLiteral("http://[bad"), {{QStringLiteral("http://[bad"), false}}},
        {"no links", QStringLiteral("plain notes"), {{QStringLiteral("plain notes"), false}}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases) {
        const QList<NoteTextSegment> segments = noteTextSegments(c.notes);
        ASSERT_EQ(segments.size(), c.segments.size()) << c.name;
        qsizetype offset = 0;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].text, c.segments[i].text) << c.name;
            EXPECT_EQ(segments[i].isLink, c.segments[i].isLink) << c.name;
            // Offsets tile the text exactly.
            EXPECT_EQ(segments[i].start, offset) << c.name;
            EXPECT_EQ(c.notes.mid(segments[i].start, segments[i].end - segments[i].start), segments[i].text) << c.name;
            offset = segments[i].end;
            if (segments[i].isLink) {
                EXPECT_TRUE(segments[i].url.isValid()) << c.name;
            }
        }
        EXPECT_EQ(offset, c.notes.size()) << c.name;
    }
}

TEST(NotesDoubleClick, TwoPrimaryPressesCloseInTimeAndPlace)
{
    struct Press {
        Qt::MouseButtons buttons;
        QPointF at;
        qint64 ms;
    };
    struct Case {
        const char* name;
        QList<Press> presses;
        int doubles;
    } cases[] = {
        {"250 ms and 50 px apart", {{Qt::LeftButton, {0, 0}, 1000}, {Qt::LeftButton, {50, 0}, 1250}}, 1},
        {"350 ms apart", {{Qt::LeftButton, {0, 0}, 1000}, {Qt::LeftButton, {0, 0}, 1350}}, 0},
        {"150 px apart", {{Qt::LeftButton, {0, 0}, 1000}, {Qt::LeftButton, {150, 0}, 1100}}, 0},
        {"a right click between is ignored",
         {{Qt::LeftButton, {0, 0}, 1000}, {Qt::RightButton, {0, 0}, 1100}, {Qt::LeftButton, {0, 0}, 1200}}, 1},
        {"three quick presses open once",
         {{Qt::LeftButton, {0, 0}, 1000}, {Qt::LeftButton, {0, 0}, 1100}, {Qt::LeftButton, {0, 0}, 1200}}, 1},
        {"primary with another button is ignored",
         {{Qt::LeftButton | Qt::RightButton, {0, 0}, 1000}, {Qt::LeftButton, {0, 0}, 1100}}, 0},
    };
    for (const Case& c : cases) {
        NotesDoubleClickTracker tracker;
        int doubles = 0;
        for (const Press& press : c.presses) {
            doubles += tracker.press(press.buttons, press.at, press.ms) ? 1 : 0;
        }
        EXPECT_EQ(doubles, c.doubles) << c.name;
    }
}

TEST(PromptCopy, MenuRowsAndToastsFollowTheTarget)
{
    const QList<PromptTargetMenuRow> rows = promptTargetMenuRows(PromptTarget::claudeCodeCli);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].label, QStringLiteral("to Codex CLI"));
    EXPECT_EQ(rows[1].label, QStringLiteral("to Claude CLI"));
    EXPECT_EQ(rows[2].label, QStringLiteral("others"));
    EXPECT_FALSE(rows[0].checked);
    EXPECT_TRUE(rows[1].checked);
    for (const PromptTargetMenuRow& row : promptTargetMenuRows(PromptTarget::chatGptWeb)) {
        EXPECT_FALSE(row.checked) << qPrintable(row.label);
    }

    const PromptClipboardCopyResult done{true, false, true, false};
    const PromptClipboardCopyResult partial{false, true, false, false};
    const PromptClipboardCopyResult firstStep{true, true, false, true};
    const PromptClipboardCopyResult attachmentsStep{true, true, true, false};
    struct Case {
        PromptTarget target;
        PromptClipboardCopyResult result;
        const char* message;
        int tone;
    } cases[] = {
        {PromptTarget::codexCli, done, "Copied for Codex CLI.", 1},
        {PromptTarget::claudeCodeCli, done, "Copied for Claude CLI.", 1},
        {PromptTarget::chatGptWeb, done, "Copied for ChatGPT Web.", 1},
        {PromptTarget::codexWeb, done, "Text copied.", 1},
        {PromptTarget::codexWeb, attachmentsStep, "Attachments copied. Click Copy again to copy text.", 1},
        {PromptTarget::codexWeb, firstStep, "Text copied. Click Copy again to copy attachments.", 0},
        {PromptTarget::claudeWeb, firstStep, "Prompt text copied for Claude Web. Click Copy again to copy attachments.", 0},
        {PromptTarget::codexCli, partial, "Prompt text copied, but some attachments could not be added to the clipboard.", 0},
    };
    for (const Case& c : cases) {
        const PromptCopyToast toast = promptCopyToast(c.target, c.result);
        EXPECT_EQ(toast.message, QString::fromUtf8(c.message));
        EXPECT_EQ(toast.tone, c.tone) << c.message;
    }
}
