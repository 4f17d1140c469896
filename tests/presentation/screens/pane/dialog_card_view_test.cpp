// The prompt card, its attachment strip and the notes card driven offscreen
// over a real library with real mouse events: the caret-on-click rule, the
// card's taps, the search rule of the expansion, the strip's "+n" tile and
// missing files, and the notes' links and double click.
#include "infrastructure/media/attachment_intake.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "presentation/screens/pane/attachment_strip_rows.h"
#include "presentation/screens/pane/dialog_card_presenter.h"
#include "presentation/screens/pane/dialog_card_services.h"
#include "presentation/screens/pane/dialog_card_text_item.h"
#include "presentation/screens/pane/dialog_card_value.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <qcoro/qcorosignal.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

class DialogCardViewTest : public WorkspaceScreenTest {
protected:
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        startScreen();
        theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
        DialogCardServices::Collaborators c;
        c.database = &storage->database();
        c.editor = &workspace->conversationEditorService();
        c.dialogs = &workspace->dialogRepository();
        c.attachments = &workspace->attachmentRepository();
        c.preferences = state->preferences();
        c.toasts = &toasts;
        c.importActivity = &imports;
        c.storageLayout = storage->layout();
        services = std::make_unique<DialogCardServices>(c);
    }

    void TearDown() override
    {
        // The editor's own follow-up work (reloading the edited prompt) must
        // land before its scope goes.
        try {
            advance(0);
        } catch (const std::exception&) {
            // The test closed the database on purpose.
        }
        view.reset();
        services.reset();
        WorkspaceScreenTest::TearDown();
    }

    QString storedPrompt(const QString& text)
    {
        createSelectedTask();
        ConversationEditorService& editor = workspace->conversationEditorService();
        editor.composerController()->setText(text);
        advance(ConversationEditorService::autosaveDelayMs);
        return editor.context()->dialogId;
    }

    DialogListItem item(const QString& dialogId)
    {
        auto read = [dialogId](SqlConnection& c) { return DialogRepository::dialogListItemById(c, dialogId); };
        return await(storage->database().execute(std::move(read))).value_or(DialogListItem{});
    }

    void loadCard(const DialogListItem& listed, bool selected, QVariantList highlights = {})
    {
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/pane/DialogCardHost.qml")),
                                {{QStringLiteral("theme"), QVariant::fromValue(&theme)},
                                 {QStringLiteral("services"), QVariant::fromValue(services.get())},
                                 {QStringLiteral("card"), QVariant::fromValue(DialogCardValue::from(listed))},
                                 {QStringLiteral("index"), 0},
                                 {QStringLiteral("promptCount"), 1},
                                 {QStringLiteral("selected"), selected},
                                 {QStringLiteral("dropTarget"), false},
                                 {QStringLiteral("showCreationDate"), true},
                                 {QStringLiteral("promptTarget"), QStringLiteral("codexCli")},
                                 {QStringLiteral("promptExpanded"), false},
                                 {QStringLiteral("attachmentsExpanded"), false},
                                 {QStringLiteral("highlights"), highlights}},
                                QSize(640, 700));
        view->grab();
    }

    // The window point over the middle of a range of a text item.
    QPoint pointOver(DialogCardTextItem* text, int start, int end)
    {
        const QRectF box = text->rectForRange(start, end);
        return text->mapToScene(box.center()).toPoint();
    }

    AppThemeState theme;
    AttachmentImportActivity imports;
    std::unique_ptr<DialogCardServices> services;
    std::unique_ptr<LoadedView> view;
};

}  // namespace

TEST_F(DialogCardViewTest, AClickOnThePreviewPutsTheCaretThereADragOnlySelects)
{
    // Runs of spaces fold in the collapsed preview, so display and stored offsets differ.
    const QString id = storedPrompt(QStringLiteral("alpha    beta gamma"));
    loadCard(item(id), true);
    QQuickItem* host = view->root();
    auto* preview = qobject_cast<DialogCardTextItem*>(view->require(QStringLiteral("dialogPromptPreview-") + id));
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->text(), QStringLiteral("alpha beta gamma"));
    QSignalSpy at(host, SIGNAL(revealComposerAt(int)));
    QSignalSpy open(host, SIGNAL(openForEditing(QString)));
    QSignalSpy reveal(host, SIGNAL(revealComposer()));

    // "g" of gamma: display 11, stored 14.
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, pointOver(preview, 11, 12));
    ASSERT_EQ(at.size(), 1);
    const int offset = at[0][0].toInt();
    EXPECT_TRUE(offset == 14 || offset == 15) << offset;  // before or after the clicked glyph

    // A press and release further apart than 4 px selects text and moves nothing.
    const QPoint from = pointOver(preview, 0, 1);
    QTest::mousePress(&view->window(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&view->window(), from + QPoint(40, 0));
    QTest::mouseRelease(&view->window(), Qt::LeftButton, {}, from + QPoint(40, 0));
    EXPECT_EQ(at.size(), 1);
    EXPECT_FALSE(preview->selectedText().isEmpty());
    // A right button never moves the caret.
    QTest::mouseClick(&view->window(), Qt::RightButton, {}, pointOver(preview, 11, 12));
    EXPECT_EQ(at.size(), 1);
    EXPECT_EQ(open.size() + reveal.size(), 0);

    // The card outside the text: reveal the composer on the selected card.
    QQuickItem* footer = view->require(QStringLiteral("dialogCardFooter-") + id);
    const QPoint empty = footer->mapToScene(QPointF(footer->width() / 2, 2)).toPoint();
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(reveal.size(), 1);

    // Not selected: both open the prompt for editing instead.
    host->setProperty("selected", false);
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, pointOver(preview, 11, 12));
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(open.size(), 2);
    EXPECT_EQ(open[0][0].toString(), id);
    EXPECT_EQ(at.size(), 1);
}

TEST_F(DialogCardViewTest, AHitBeyondTheCutExpandsTheCardAndTheStatusBadgeCycles)
{
    const QString text = QString(360, u'x') + QStringLiteral(" needle");
    const QString id = storedPrompt(text);
    await(workspace->conversationEditorService().setDialogStatus(id, QStringLiteral("REJECTED")));
    loadCard(item(id), false);
    auto* preview = qobject_cast<DialogCardTextItem*>(view->require(QStringLiteral("dialogPromptPreview-") + id));
    auto* presenter = view->root()->property("dialogCard").value<QQuickItem*>()->property("presenter").value<DialogCardPresenter*>();
    ASSERT_NE(presenter, nullptr);
    EXPECT_TRUE(preview->text().endsWith(QStringLiteral("...")));
    EXPECT_EQ(presenter->expandTooltip(), QStringLiteral("Expand prompt"));
    const double collapsedHeight = view->root()->implicitHeight();

    view->root()->setProperty(
        "highlights", QVariantList{QVariantMap{{QStringLiteral("start"), 361}, {QStringLiteral("end"), 367},
                                               {QStringLiteral("active"), true}, {QStringLiteral("modified"), false}}});
    EXPECT_EQ(preview->text(), text);
    EXPECT_EQ(presenter->expandTooltip(), QStringLiteral("Collapse prompt"));
    EXPECT_GT(view->root()->implicitHeight(), collapsedHeight);
    // The highlight is drawn on the displayed word.
    const QVariantMap shown = preview->highlightsVariant().value(0).toMap();
    EXPECT_EQ(text.mid(shown.value(QStringLiteral("start")).toInt(), 6), QStringLiteral("needle"));
    view->root()->setProperty("highlights", QVariantList{});
    EXPECT_TRUE(preview->text().endsWith(QStringLiteral("...")));

    // A tap on the badge: REJECTED becomes DRAFT.
    view->click(view->require(QStringLiteral("dialogStatusBadge-") + id));
    EXPECT_TRUE(processEventsUntil([&] {
        return await(workspace->dialogRepository().getById(id)).value_or(Dialog{}).status == QStringLiteral("DRAFT");
    }));
}

TEST_F(DialogCardViewTest, TheStripShowsFourTilesAndAPlusTileAndMissingPicturesShowTheirExtension)
{
    const QString id = storedPrompt(QStringLiteral("With five files"));
    QStringList paths;
    QDir().mkpath(dir.filePath(QStringLiteral("sources")));
    QImage picture(300, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    for (const QString& name : {QStringLiteral("a-photo.png"), QStringLiteral("b-gone.png")}) {
        ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("sources/") + name), "PNG"));
        paths.append(dir.filePath(QStringLiteral("sources/") + name));
    }
    for (const QString& name : {QStringLiteral("c.bin"), QStringLiteral("d.txt"), QStringLiteral("e.md")}) {
        QFile file(dir.filePath(QStringLiteral("sources/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        paths.append(file.fileName());
    }
    await(workspace->conversationEditorService().attachPaths(paths));
    const std::vector<Attachment> rows = await(workspace->attachmentRepository().listAttachments(id));
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_TRUE(QFile::remove(storage->layout().resolveAttachmentFilePath(rows[1].storagePath)));

    loadCard(item(id), false);
    AttachmentStripRows* stripRows = services->attachmentRows(id);
    ASSERT_TRUE(processEventsUntil([&] { return stripRows->count() == 5; }));
    view->grab();
    EXPECT_NE(view->find(rows[3].id), nullptr) << view->warnings().join(u'\n').toStdString();
    EXPECT_EQ(view->find(rows[4].id), nullptr);
    QQuickItem* more = view->require(QStringLiteral("attachmentStripMoreTile"));
    EXPECT_TRUE(more->isVisible());
    EXPECT_TRUE(visibleTextsIn(more).contains(QStringLiteral("+1")));
    EXPECT_EQ(view->require(QStringLiteral("dialogAttachmentCountBadge-") + id)->property("label").toString(),
              QStringLiteral("5 attachments"));

    // The picture decodes off the UI thread; the missing one keeps its extension tile.
    QQuickItem* photo = view->require(rows[0].id);
    QQuickItem* gone = view->require(rows[1].id);
    EXPECT_TRUE(processEventsUntil(
        [&] { return findItemByObjectName(photo, QStringLiteral("attachmentThumbnail"))->property("loaded").toBool(); }));
    EXPECT_FALSE(findItemByObjectName(gone, QStringLiteral("attachmentThumbnail"))->property("loaded").toBool());
    EXPECT_TRUE(findItemByObjectName(gone, QStringLiteral("attachmentExtensionTile"))->isVisible());
    EXPECT_TRUE(visibleTextsIn(view->require(rows[2].id)).contains(QStringLiteral("BIN")));

    // The hover buttons appear only while the pointer is over the tile (made
    // on the first hover), and fade out when it leaves.
    auto removeButton = [&] { return findItemByObjectName(photo, QStringLiteral("attachmentRemoveButton")); };
    EXPECT_TRUE(removeButton() == nullptr || !removeButton()->isVisible());
    QTest::mouseMove(&view->window(), photo->mapToScene(QPointF(27, 27)).toPoint());
    EXPECT_TRUE(processEventsUntil([&] { return removeButton() && removeButton()->opacity() == 1.0; }));
    QTest::mouseMove(&view->window(), photo->mapToScene(QPointF(27, 140)).toPoint());
    EXPECT_TRUE(processEventsUntil([&] { return removeButton() && !removeButton()->isVisible(); }));

    // "+1" asks for all of them; shown all, five tiles and no "+" tile.
    QSignalSpy expand(view->root(), SIGNAL(expandAttachments(QString)));
    view->click(more);
    ASSERT_EQ(expand.size(), 1);
    const double collapsed = view->root()->implicitHeight();
    view->root()->setProperty("attachmentsExpanded", true);
    view->grab();
    EXPECT_NE(view->find(rows[4].id), nullptr);
    EXPECT_FALSE(more->isVisible());
    QQuickItem* strip = view->require(QStringLiteral("attachmentStrip-") + id);
    const DialogTimelineLayoutMetrics metrics = DialogTimelineLayoutMetrics::fromTheme(theme.theme());
    EXPECT_NEAR(strip->height() + 16, metrics.attachmentsSectionHeight(5, true, 620), 0.5);
    EXPECT_GE(view->root()->implicitHeight(), collapsed);
}

TEST_F(DialogCardViewTest, TheSpinnerShowsWhileFilesAreImportedIntoThePrompt)
{
    const QString id = storedPrompt(QStringLiteral("Receiving files"));
    loadCard(item(id), false);
    const QString spinner = QStringLiteral("dialogAttachmentLoadingSpinner-") + id;
    EXPECT_EQ(view->find(spinner), nullptr);

    QObject gate;
    auto held = [](QObject* on) -> QCoro::Task<> { co_await qCoro(on, &QObject::objectNameChanged); };
    QCoro::Task<> import = imports.track(id, 2, held(&gate));
    ASSERT_TRUE(processEventsUntil([&] { return view->find(spinner) && view->find(spinner)->isVisible(); }))
        << view->warnings().join(u'\n').toStdString();
    // A card made while the import runs shows it from the start.
    loadCard(item(id), false);
    EXPECT_TRUE(view->find(spinner) && view->find(spinner)->isVisible());

    gate.setObjectName(QStringLiteral("done"));
    EXPECT_TRUE(processEventsUntil([&] { return view->find(spinner) == nullptr; }));
    EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join(u'\n').toStdString();
}

TEST_F(DialogCardViewTest, ATagsCloseButtonIsMadeOnItsFirstHoverAndRemovesTheTag)
{
    const QString id = storedPrompt(QStringLiteral("Tagged"));
    await(workspace->conversationEditorService().replaceCurrentTags({QStringLiteral("alpha"), QStringLiteral("beta")}));
    ASSERT_EQ(item(id).tagNames, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));

    loadCard(item(id), false);
    QQuickItem* tag = view->require(QStringLiteral("dialogTagBadge-alpha"));
    auto closeButton = [&] { return view->find(QStringLiteral("dialogTagRemoveButton-alpha")); };
    EXPECT_EQ(closeButton(), nullptr);
    QTest::mouseMove(&view->window(), tag->mapToScene(QPointF(tag->width() / 2, tag->height() / 2)).toPoint());
    ASSERT_TRUE(processEventsUntil([&] { return closeButton() && closeButton()->opacity() == 1.0; }))
        << view->warnings().join(u'\n').toStdString();
    EXPECT_EQ(view->find(QStringLiteral("dialogTagRemoveButton-beta")), nullptr);

    view->click(closeButton());
    EXPECT_TRUE(processEventsUntil([&] {
        advance(0);
        return item(id).tagNames == QStringList{QStringLiteral("beta")};
    }));
    EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join(u'\n').toStdString();
}

TEST_F(DialogCardViewTest, TooltipsShowAFileNameThatLooksLikeMarkupAsTyped)
{
    const QString id = storedPrompt(QStringLiteral("With a strange file"));
    const QString name = QStringLiteral("notes<br>draft.md");
    QDir().mkpath(dir.filePath(QStringLiteral("sources")));
    QFile file(dir.filePath(QStringLiteral("sources/") + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();
    await(workspace->conversationEditorService().attachPaths({file.fileName()}));
    const std::vector<Attachment> rows = await(workspace->attachmentRepository().listAttachments(id));
    ASSERT_EQ(rows.size(), 1u);

    loadCard(item(id), false);
    ASSERT_TRUE(processEventsUntil([&] { return services->attachmentRows(id)->count() == 1; }));
    view->grab();
    QQuickItem* tile = view->require(rows[0].id);
    // The tile's buttons are made when it is first hovered (the first target).
    QQuickItem* remove = nullptr;

    // Rich text would drop the tag and break the name in two lines.
    auto shownTip = [&](const QString& expected) {
        QQuickItem* found = nullptr;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (item->inherits("QQuickText") && item->property("text").toString() == expected) found = item;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        processEventsUntil([&] {
            walk(view->window().contentItem());
            return found != nullptr;
        });
        return found;
    };
    for (const auto& [onRemove, point, expected] :
         {std::tuple{false, QPointF(20, 40), QStringLiteral("Open ") + name},
          std::tuple{true, QPointF(13, 13), QStringLiteral("Remove ") + name}}) {
        if (onRemove) {
            remove = findItemByObjectName(tile, QStringLiteral("attachmentRemoveButton"));
            ASSERT_NE(remove, nullptr);
        }
        QQuickItem* target = onRemove ? remove : tile;
        QTest::mouseMove(&view->window(), target->mapToScene(point).toPoint());
        if (onRemove) {
            ASSERT_TRUE(processEventsUntil([&] { return remove->opacity() == 1.0; }));
        }
        QTest::mouseMove(&view->window(), target->mapToScene(point).toPoint());
        QQuickItem* text = shownTip(expected);
        ASSERT_NE(text, nullptr) << expected.toStdString();
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        EXPECT_NEAR(text->property("contentWidth").toDouble(), metrics.horizontalAdvance(expected), 2.0)
            << expected.toStdString();
        // Just above what it names.
        const double gap = target->mapToScene({0, 0}).y() - text->mapToScene({0, text->height()}).y();
        EXPECT_GT(gap, 0.0) << expected.toStdString();
        EXPECT_LT(gap, 16.0) << expected.toStdString();
    }
}

TEST_F(DialogCardViewTest, NotesLinksOpenOnAClickAndADoubleClickEdits)
{
    const QString notes = QStringLiteral("Runbook (https://example.com/runbook). Ask first.");
    view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/pane/ConversationNotesCard.qml")),
                            {{QStringLiteral("theme"), QVariant::fromValue(&theme)},
                             {QStringLiteral("services"), QVariant::fromValue(services.get())},
                             {QStringLiteral("notes"), notes},
                             {QStringLiteral("highlights"),
                              QVariantList{QVariantMap{{QStringLiteral("start"), 0}, {QStringLiteral("end"), 20}}}}},
                            QSize(600, 300));
    view->grab();
    auto* text = qobject_cast<DialogCardTextItem*>(view->require(QStringLiteral("conversationNotesText")));
    QSignalSpy links(view->root(), SIGNAL(openLink(QString)));
    QSignalSpy edits(view->root(), SIGNAL(edit()));

    // The highlight covers "Runbook (https://exa": the link part still opens.
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, pointOver(text, 12, 13));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0][0].toString(), QStringLiteral("https://example.com/runbook"));
    // The ")." after it is plain text.
    const int close = int(notes.indexOf(u')'));
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, pointOver(text, close, close + 1));
    EXPECT_EQ(links.size(), 1);

    // Two presses 250 ms apart edit; 350 ms apart do not.
    auto press = [&](QPoint at, ulong timestamp) {
        QMouseEvent down(QEvent::MouseButtonPress, at, view->window().mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        down.setTimestamp(timestamp);
        QCoreApplication::sendEvent(&view->window(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, view->window().mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        up.setTimestamp(timestamp + 20);
        QCoreApplication::sendEvent(&view->window(), &up);
    };
    QQuickItem* box = view->require(QStringLiteral("conversationNotesBox"));
    const QPoint onText = pointOver(text, 40, 41);
    // The box's empty padding under the text, a few pixels away.
    const QPoint onBox = QPoint(onText.x(), box->mapToScene(QPointF(0, box->height() - 3)).toPoint().y());
    press(onText, 100000);
    press(onText, 100350);
    EXPECT_EQ(edits.size(), 0);
    press(onBox, 100600);
    EXPECT_EQ(edits.size(), 1);
    // A third quick press starts a new pair.
    press(onBox, 100700);
    EXPECT_EQ(edits.size(), 1);
}
