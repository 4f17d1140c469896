// Extent equals built height: prompt cards, notes and the hint loaded
// offscreen at several widths, each compared with the extent the timeline
// computes for it before building it.
#include "presentation/screens/pane/dialog_card_services.h"
#include "presentation/screens/pane/dialog_card_value.h"
#include "presentation/screens/pane/dialog_timeline_metrics.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtQuick/QQuickItem>

using namespace corvane;
using namespace corvane::testing;

namespace {

QString longPrompt()
{
    QString text;
    for (int i = 0; text.size() < 4000; ++i) {
        text += QStringLiteral("Refactor the parser step %1 so that tokens keep their offsets; ").arg(i);
        if (i % 9 == 8) text += u'\n';
    }
    return text.left(4000);
}

DialogListItem makeItem(const QString& text, QStringList tags, qint64 attachments)
{
    DialogListItem item;
    item.dialog.id = QStringLiteral("d-") + QString::number(qHash(text) ^ qHash(tags.join(u',')) ^ attachments);
    item.dialog.status = QStringLiteral("OPEN");
    item.dialog.currentVersionNumber = 3;
    item.dialog.draftText = text;
    item.dialog.createdAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toMSecsSinceEpoch();
    item.dialog.updatedAt = QDateTime::currentMSecsSinceEpoch() - 3 * 3600 * 1000;
    item.tagNames = std::move(tags);
    item.attachmentCount = attachments;
    return item;
}

class DialogCardExtentTest : public ::testing::Test {
protected:
    void SetUp() override { theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData); }

    DialogTimelineLayoutMetrics metrics() const { return DialogTimelineLayoutMetrics::fromTheme(theme.theme()); }

    AppThemeState theme;
    DialogCardServices services{DialogCardServices::Collaborators{}};
};

}  // namespace

TEST_F(DialogCardExtentTest, ACardIsAsTallAsItsComputedExtent)
{
    const QStringList tags{QStringLiteral("backend"), QStringLiteral("parser"), QStringLiteral("a-rather-long-tag-name")};
    struct Case {
        const char* name;
        DialogListItem item;
        bool expanded;
        bool attachmentsExpanded;
        bool showCreationDate;
    } cases[] = {
        {"short", makeItem(QStringLiteral("Split the tokenizer"), {}, 0), false, false, true},
        {"empty", makeItem(QString(), {}, 0), false, false, false},
        {"long collapsed", makeItem(longPrompt(), {}, 0), false, false, true},
        {"long expanded", makeItem(longPrompt(), {}, 0), true, false, true},
        {"tags, one attachment", makeItem(QStringLiteral("Check the build"), tags, 1), false, false, true},
        {"two attachments, no date", makeItem(QStringLiteral("Check the build"), tags, 2), false, false, false},
        {"seven attachments collapsed", makeItem(longPrompt(), tags, 7), false, false, true},
        {"seven attachments expanded", makeItem(longPrompt(), tags, 7), true, true, true},
        {"tabs and lines", makeItem(QStringLiteral("a\tb\n\n\tc\td\n"), {}, 0), true, false, true},
    };
    const double widths[] = {180, 420, 760};
    for (const Case& c : cases) {
        auto view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/pane/DialogCardHost.qml")),
                                     {{QStringLiteral("theme"), QVariant::fromValue(&theme)},
                                      {QStringLiteral("services"), QVariant::fromValue(&services)},
                                      {QStringLiteral("card"), QVariant::fromValue(DialogCardValue::from(c.item))},
                                      {QStringLiteral("index"), 0},
                                      {QStringLiteral("promptCount"), 1},
                                      {QStringLiteral("selected"), false},
                                      {QStringLiteral("dropTarget"), false},
                                      {QStringLiteral("showCreationDate"), c.showCreationDate},
                                      {QStringLiteral("promptTarget"), QStringLiteral("codexCli")},
                                      {QStringLiteral("promptExpanded"), c.expanded},
                                      {QStringLiteral("attachmentsExpanded"), c.attachmentsExpanded},
                                      {QStringLiteral("highlights"), QVariantList{}}});
        QQuickItem* host = view->root();
        for (double width : widths) {
            host->setWidth(width);
            view->grab();  // a frame: positioners lay out in the polish
            const double extent =
                metrics().dialogExtentFor({&c.item, c.expanded, c.attachmentsExpanded, c.showCreationDate}, width);
            EXPECT_NEAR(host->implicitHeight(), extent, 0.5) << c.name << " at " << width;
            // The footer and the strip wrap as the measurement does (a mismatch
            // could hide behind another part's).
            const QString id = c.item.dialog.id;
            QQuickItem* footer = view->require(QStringLiteral("dialogCardFooter-") + id);
            const double inner = std::max(width - 20, 1.0);
            EXPECT_NEAR(footer->height(),
                        metrics().metadataRowHeight(c.item, c.item.attachmentCount, c.showCreationDate, inner), 0.5)
                << c.name << " at " << width;
        }
        EXPECT_EQ(view->find(QStringLiteral("dialogCreationDateLabel"))->isVisible(), c.showCreationDate) << c.name;
    }
}

TEST_F(DialogCardExtentTest, NotesAndHintAreAsTallAsTheirExtents)
{
    const QStringList notes{
        QStringLiteral("Short note"),
        QStringLiteral("Deploy notes: see https://example.com/runbook/deploy-steps-for-the-parser-service (staging first). "
                       "Then HTTPS://EXAMPLE.ORG/CHANGELOG and ask in the channel.\nSecond paragraph with more words "
                       "that wrap at narrow widths."),
        longPrompt().left(1500),
    };
    const double widths[] = {150, 380, 820};
    for (const QString& text : notes) {
        auto view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/pane/ConversationNotesCard.qml")),
                                     {{QStringLiteral("theme"), QVariant::fromValue(&theme)},
                                      {QStringLiteral("services"), QVariant::fromValue(&services)},
                                      {QStringLiteral("notes"), text},
                                      {QStringLiteral("highlights"), QVariantList{}}});
        for (double width : widths) {
            view->root()->setWidth(width);
            view->grab();
            EXPECT_NEAR(view->root()->implicitHeight(), metrics().notesExtentFor(text, width), 0.5)
                << text.left(20).toStdString() << " at " << width;
        }
    }
    auto hint = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/pane/DialogTimelineHint.qml")),
                                 {{QStringLiteral("theme"), QVariant::fromValue(&theme)},
                                  {QStringLiteral("text"), QStringLiteral("Start typing below. Drafts persist automatically.")}});
    for (double width : {120.0, 300.0, 900.0}) {
        hint->root()->setWidth(width);
        hint->grab();
        EXPECT_NEAR(hint->root()->implicitHeight(), metrics().hintExtentFor(width), 0.5) << width;
    }
}
