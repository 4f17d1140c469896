// The navigation drawer in the real workspace screen, offscreen over a real
// library, driven with real keys and clicks: its rows and their texts, the
// switches and choices (stored, and kept after a restart), "Legal" and the
// pages, closing before commands, the outbox badge, the theme and wallpaper
// menus by mouse and by their chords, and a setting that cannot be written.
#include "application/sync_orchestration/sync_activity_controller.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/database/write_context.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "presentation/screens/drawer/drawer_selectors.h"
#include "presentation/screens/legal/legal_documents_screen_state.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_selection.h"
#include "presentation/widgets/background_image_dropdown_menu.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "support/file_size_limit.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtTest/QTest>

#include <cmath>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Drives the real workspace screen through its QML items and checks the result twice, on the
// screen and in the state or the stored preferences. SetUp loads the view, openDrawer() slides the
// drawer in, and click() finds a row by object name and scrolls it into view before clicking. The
// view holds raw pointers to the state, the theme and the toasts, so it goes before them in
// TearDown and in restart(). Nearly every effect arrives through the event loop, so the tests poll
// with processEventsUntil() instead of checking once.
class NavigationDrawerView : public WorkspaceScreenTest {
protected:
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        show();
    }
    // The view goes first: its QML holds plain pointers to the state, the theme state and the
    // toasts, and its bindings could still read them while the base class takes them down. Waiting
    // for the member's own destructor would be too late, since that runs after TearDown.
    void TearDown() override
    {
        view.reset();
        WorkspaceScreenTest::TearDown();
    }
    // Starts a new screen state and loads a view on it, so it must run again after the library was
    // reopened. The default width of 1200 is above the 980 px below which the "Left pane width"
    // row goes away. A failed assertion leaves only this function; when it happens under SetUp,
    // googletest skips the test body.
    void show(QSize size = QSize(1200, 800))
    {
        startScreen();
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                size);
        ASSERT_TRUE(view);
        // The sidebar's new-task button stands for a screen that is ready: keys sent before it
        // shows could come too early.
        ASSERT_TRUE(processEventsUntil([&] { return shows("sidebarNewTask"); }));
    }
    // Closes the library and opens it again: what the preferences kept.
    void restart()
    {
        view.reset();
        closeLibrary();
        openLibrary();
        show();
    }

    bool shows(const char* name) { return shows(QString::fromLatin1(name)); }
    // True for an item that exists, is visible and has a width. It does not look at scrolling or
    // clipping, so a row below the fold of a list still counts as shown; tests that care about the
    // fold compare rectangles instead.
    bool shows(const QString& name)
    {
        // Items released with deleteLater() live on until their deferred deletion is delivered.
        // Delivering it before the lookup keeps a row that was just removed from being found and
        // taken for a shown one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem* item = view->find(name);
        return item && item->isVisible() && item->width() > 0;
    }
    // For items that must exist: besides delivering deferred deletions it grabs the view before
    // the lookup, so positions and sizes read from the result come after a render. Use shows() to
    // ask whether something is there. The pointer is good only as long as QML keeps the item, so
    // fetch it again after a menu or page was reopened.
    QQuickItem* item(const QString& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->grab();
        return view->require(name);
    }
    QString text(const QString& name) { return item(name)->property("text").toString(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view->window(), key, modifiers);
    }
    // Control+U, then the slide to its end.
    void openDrawer()
    {
        key(Qt::Key_U, Qt::ControlModifier);
        ASSERT_TRUE(settledOpen());
    }
    // The state says "open" as soon as the slide begins, so the panel's place is checked too: it
    // comes in from the right and has arrived when its right edge meets the root's. In the default
    // window that is x + width = 1200. Geometry measured before this would be of a moving panel.
    bool settledOpen()
    {
        return processEventsUntil([&] {
            QQuickItem* panel = view->find(QStringLiteral("navigationDrawerPanel"));
            return state->drawer()->isOpen() && panel && shows("drawerShortcutsHintCard") &&
                   qFuzzyCompare(panel->x() + panel->width(), view->root()->width());
        });
    }
    // Waits for both halves: the state turns closed, and the panel is no longer shown. A test that
    // went on after the first alone could click or press keys while the panel is still there.
    bool closed()
    {
        return processEventsUntil([&] { return !state->drawer()->isOpen() && !shows("navigationDrawerPanel"); });
    }
    // The drawer's rows as listed, by key.
    QStringList rowKeys() const
    {
        // Read from the state's model, not from the QML items, so the order is the model's, and
        // the hint card and section separators count as rows too.
        QStringList keys;
        for (const WorkspaceDrawerRow& row : state->drawer()->rows()->rows()) {
            keys.append(row.key);
        }
        return keys;
    }
    // The scroll comes between the lookup and the click because a click goes to a place in the
    // window: a row below the fold has to be brought there first. Items outside any list are
    // clicked where they stand.
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        scrollIntoView(target);
        view->click(target);
    }
    // Scrolls the nearest list holding the target (the drawer's or a menu's)
    // so that the target stands near its top.
    void scrollIntoView(QQuickItem* target)
    {
        QQuickItem* content = target->parentItem();
        while (content && !content->inherits("QQuickFlickable")) {
            content = content->parentItem();
        }
        if (!content) {
            return;
        }
        // Measured against the list's content item, the first child of a Flickable, so the value
        // does not depend on how far the list is scrolled now.
        const double top = target->mapToItem(content->childItems().first(), QPointF(0, 0)).y();
        const double contentHeight = content->property("contentHeight").toDouble();
        // Leaves 40 px above the target but never scrolls past either end. With a target at 900,
        // content of 1400 and a list 800 high, 860 is cut to 600 and the target stands 300 px
        // below the top. The inner max keeps the upper bound at 0 when the content is shorter than
        // the list, as std::clamp needs its bounds in order.
        content->setProperty("contentY", std::clamp(top - 40, 0.0, std::max(0.0, contentHeight - content->height())));
        view->grab();
    }
    // An empty optional means the key was never stored, which is not the same as a stored default.
    // Comparing the result with a plain bool therefore also fails when a tap wrote nothing.
    std::optional<bool> storedBool(const char* key) const
    {
        return app->preferences().getBool(QString::fromLatin1(key));
    }
    std::optional<QString> storedString(const char* key) const
    {
        return app->preferences().getString(QString::fromLatin1(key));
    }
    // Empty while no menu is open; the tests use that as the sign that a menu has closed.
    QString menuKey() const
    {
        WorkspaceMenuRequest* request = state->menus()->current();
        return request ? request->menuKey() : QString();
    }
    QQuickItem* focusedItem() { return view->window().activeFocusItem(); }

    // Replaced by show() and released before the state it points to. Every item pointer taken from
    // it dies with it, so none may be kept across restart().
    std::unique_ptr<LoadedView> view;
};

TEST_F(NavigationDrawerView, ListsEveryRowWithItsTextsAndTheHintNamesControl)
{
    openDrawer();
    EXPECT_EQ(text(QStringLiteral("drawerShortcutsHintCard-title")), QStringLiteral("Shortcuts list"));
    EXPECT_EQ(text(QStringLiteral("drawerShortcutsHintCard-text")),
              QStringLiteral("Double-tap and hold Control to reveal the shortcuts for the current view"));
    // 24 rows in this order: the hint card, four section separators and 19 tiles. The legal rows
    // are missing because their section starts collapsed.
    EXPECT_EQ(rowKeys(), (QStringList{
                             "drawerShortcutsHintCard", "drawerSectionSeparator-projectSettings",
                             "drawerDeleteProjectTile", "drawerBackupDataTile", "drawerImportBackupTile",
                             "drawerSectionSeparator-accountSettings", "drawerSyncAccountTile", "drawerSyncNowTile",
                             "drawerCheckForUpdatesTile", "drawerSectionSeparator-uiSettings",
                             "drawerThemeMenuButton", "drawerBackgroundImageMenuButton", "drawerLeftPaneWidthTile",
                             "drawerTaskContentPreviewsTile", "drawerShowFullPromptTile",
                             "drawerRememberComposerSizeTile", "drawerAutosaveBumpsActivityTile",
                             "drawerCopyMovesToExecutingTile", "drawerPinTopHeaderTile",
                             "drawerDisableStatusSeparatorTile", "drawerDisablePrioritySeparatorTile",
                             "drawerStatusColorsTile", "drawerTaskNotesPositionTile",
                             "drawerSectionSeparator-legalSettings"}));
    // What a fresh installation reads, row by row.
    const QList<std::pair<QString, QString>> tiles = {
        {"drawerBackupDataTile", "Create a backup ZIP of local data"},
        {"drawerImportBackupTile", "Replace local data from a backup ZIP"},
        {"drawerSyncAccountTile", "Register, log in, log out, and inspect the current sync session"},
        {"drawerSyncNowTile", "Push local changes and pull updates from other devices"},
        {"drawerCheckForUpdatesTile", "Look for a new desktop app version"},
        {"drawerThemeTile", "Neon is active"},
        {"drawerBackgroundImageTile", "Coral Flow is active"},
        {"drawerLeftPaneWidthTile", "Keep today's sidebar width"},
        {"drawerTaskContentPreviewsTile", "Hide prompt previews below each task"},
        {"drawerShowFullPromptTile", "Prompts show full text instead of previews"},
        {"drawerRememberComposerSizeTile", "Keeps the resized input composer size permanently"},
        {"drawerAutosaveBumpsActivityTile", "Debounced autosaves keep task ordering stable while still saving"},
        {"drawerCopyMovesToExecutingTile", "When you Copy, OPEN prompts stay OPEN"},
        {"drawerPinTopHeaderTile", "Keep title, search, and project fields pinned above the list"},
        {"drawerDisableStatusSeparatorTile", "Hide separators between statuses"},
        {"drawerDisablePrioritySeparatorTile", "Hide separators between priorities"},
        {"drawerStatusColorsTile", "Customize the color used for each task status across the app"},
        {"drawerTaskNotesPositionTile", "Show after task prompts"},
    };
    // 18 tiles, the 24 rows less the hint card, the four separators and "Delete a project", which
    // has no subtitle and is checked below. The theme and wallpaper entries are named by the tile
    // inside the row (drawerThemeTile), while the model lists the row by its menu button
    // (drawerThemeMenuButton).
    for (const auto& [key, subtitle] : tiles) {
        scrollIntoView(item(key));
        EXPECT_TRUE(shows(key + QStringLiteral("-subtitle"))) << qPrintable(key);
        EXPECT_EQ(text(key + QStringLiteral("-subtitle")), subtitle) << qPrintable(key);
    }
    EXPECT_EQ(text(QStringLiteral("drawerDeleteProjectTile-title")), QStringLiteral("Delete a project"));
    EXPECT_FALSE(shows("drawerDeleteProjectTile-subtitle"));
    {
        // A title without a subtitle stands level with the tile's badge.
        QQuickItem* tile = item(QStringLiteral("drawerDeleteProjectTile"));
        QQuickItem* title = item(QStringLiteral("drawerDeleteProjectTile-title"));
        const double titleMiddle = title->mapToItem(tile, QPointF(0, title->height() / 2)).y();
        // The badge starts 14 px below the tile's top and is 32 px high, so its middle lies at 14
        // + 16 = 30. The title's middle may be off by one pixel for rounding and font metrics.
        EXPECT_NEAR(titleMiddle, 14 + 32 / 2.0, 1.0);
    }
    // A fresh installation's switches: only "Pin top header section" is on.
    EXPECT_TRUE(item(QStringLiteral("drawerPinTopHeaderTile-switch"))->property("checked").toBool());
    EXPECT_FALSE(item(QStringLiteral("drawerDisableStatusSeparatorTile-switch"))->property("checked").toBool());
    EXPECT_FALSE(shows("drawerSyncAlertsTile"));
    // Warnings are checked before the resize, so they cover loading the screen, opening the drawer
    // and scrolling through all its rows.
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));

    // Below 980 px there is no "Left pane width"; all the rest stays.
    view->window().resize(900, 800);
    ASSERT_TRUE(processEventsUntil([&] { return !rowKeys().contains(QStringLiteral("drawerLeftPaneWidthTile")); }));
    // The 24 rows listed above less the width row.
    EXPECT_EQ(rowKeys().size(), 23);
}

// Each row is tapped once from its fresh default and must be stored before the next one is
// touched. One switch is then flipped back, so that after the restart both a changed and a
// restored setting are read from the disk.
TEST_F(NavigationDrawerView, SwitchesApplyAtOnceAndAreStoredAcrossARestart)
{
    struct Case {
        // Object name of the row; "-subtitle" and "-switch" are appended to reach its parts.
        const char* row;
        const char* preference;
        bool afterRowTap;  // the stored value after a tap on the row
        // For four of the rows the subtitle is the same text before and after the tap; for the
        // others it names the new choice, so it also shows that the row was rebuilt from the new
        // value.
        const char* subtitleAfter;
    };
    const Case cases[] = {
        {"drawerTaskContentPreviewsTile", "workspace.showConversationDescriptions", true,
         "Show prompt previews below each task"},
        {"drawerShowFullPromptTile", "workspace.showFullPrompt", true, "Prompts show full text instead of previews"},
        {"drawerRememberComposerSizeTile", "workspace.rememberComposerSize", true,
         "Keeps the resized input composer size permanently"},
        {"drawerAutosaveBumpsActivityTile", "workspace.bumpAutosaveActivity", true,
         "Debounced autosaves can move the current task to the top"},
        {"drawerCopyMovesToExecutingTile", "workspace.setExecutingOnCopyWhenOpen", true,
         "When you Copy, OPEN prompts move to EXECUTING"},
        {"drawerPinTopHeaderTile", "workspace.pinSidebarHeader", false,
         "Let title, search, and project fields scroll with the list"},
        // "Disable" on stores the visibility off.
        {"drawerDisableStatusSeparatorTile", "workspace.statusSeparatorVisibility", false,
         "Hide separators between statuses"},
        {"drawerDisablePrioritySeparatorTile", "workspace.prioritySeparatorVisibility", false,
         "Hide separators between priorities"},
    };
    openDrawer();
    for (const Case& c : cases) {
        const QString row = QString::fromLatin1(c.row);
        click(row);
        // Checked right after the click, without polling: the preference must already hold the
        // value when the click returns.
        EXPECT_EQ(storedBool(c.preference), c.afterRowTap) << c.row;
        EXPECT_EQ(text(row + QStringLiteral("-subtitle")), QString::fromLatin1(c.subtitleAfter)) << c.row;
        EXPECT_TRUE(state->drawer()->isOpen()) << c.row;
    }
    // The two getters stand for the running app: the new value must be in effect there, not just
    // stored.
    EXPECT_TRUE(state->preferences()->bumpAutosaveActivity());
    EXPECT_FALSE(state->preferences()->statusSeparatorVisibility());

    // The switch itself passes its new value: flipping it back restores the default.
    click(QStringLiteral("drawerDisableStatusSeparatorTile-switch"));
    // Flipped back, the value is stored as true and the key is not removed. The switch reads "off"
    // because the row is worded the other way round: visibility true means "Disable" is off.
    EXPECT_EQ(storedBool("workspace.statusSeparatorVisibility"), true);
    EXPECT_FALSE(item(QStringLiteral("drawerDisableStatusSeparatorTile-switch"))->property("checked").toBool());

    // Nothing of the old state survives this, so the checks below see only what was stored. The
    // two separator rows now differ: status was flipped back (visibility true, switch off),
    // priority was tapped once (visibility false, switch on).
    restart();
    openDrawer();
    EXPECT_TRUE(item(QStringLiteral("drawerTaskContentPreviewsTile-switch"))->property("checked").toBool());
    EXPECT_FALSE(item(QStringLiteral("drawerPinTopHeaderTile-switch"))->property("checked").toBool());
    EXPECT_FALSE(item(QStringLiteral("drawerDisableStatusSeparatorTile-switch"))->property("checked").toBool());
    EXPECT_TRUE(item(QStringLiteral("drawerDisablePrioritySeparatorTile-switch"))->property("checked").toBool());
    EXPECT_EQ(text(QStringLiteral("drawerAutosaveBumpsActivityTile-subtitle")),
              QStringLiteral("Debounced autosaves can move the current task to the top"));
}

// The notes start at "last" by default with nothing stored. Tapping "last" first must leave the
// key absent; after "first" the same tap is a real change and does store "last". The absent key is
// what tells a tap that calls nothing from one that writes the same value again.
TEST_F(NavigationDrawerView, SegmentsStoreTheirValueAndTheSelectedOneCallsNothing)
{
    openDrawer();
    click(QStringLiteral("drawerTaskNotesPositionTile-segment-last"));
    EXPECT_FALSE(storedString("workspace.taskNotesPlacement").has_value());
    click(QStringLiteral("drawerTaskNotesPositionTile-segment-first"));
    EXPECT_EQ(storedString("workspace.taskNotesPlacement"), QStringLiteral("first"));
    EXPECT_EQ(text(QStringLiteral("drawerTaskNotesPositionTile-subtitle")), QStringLiteral("Show before task prompts"));
    click(QStringLiteral("drawerTaskNotesPositionTile-segment-last"));
    EXPECT_EQ(storedString("workspace.taskNotesPlacement"), QStringLiteral("last"));
    EXPECT_EQ(text(QStringLiteral("drawerTaskNotesPositionTile-subtitle")), QStringLiteral("Show after task prompts"));

    // The sidebar follows the width at once, and the drawer stays open.
    click(QStringLiteral("drawerLeftPaneWidthTile-segment-wider"));
    EXPECT_EQ(storedString("workspace.desktopLeftPaneWidth"), QStringLiteral("wider"));
    EXPECT_EQ(text(QStringLiteral("drawerLeftPaneWidthTile-subtitle")),
              QStringLiteral("Use the largest fixed sidebar width for desktop"));
    // Polled, since the sidebar takes its new width through the event loop; the item is looked up
    // again in every round. 384 is the sidebar's width for "wider".
    EXPECT_TRUE(processEventsUntil([&] { return qFuzzyCompare(item(QStringLiteral("sidebarPlace"))->width(), 384); }));
    EXPECT_TRUE(state->drawer()->isOpen());
}

// First the section itself: open, closed, and collapsed again on the next opening. Then each page
// is reached from its row and left by Escape, and one more is left by its back button. Every round
// has to leave the drawer closed and the workspace uncovered for the next.
TEST_F(NavigationDrawerView, LegalOpensInPlaceAndItsRowsOpenTheirPagesAfterClosing)
{
    openDrawer();
    EXPECT_FALSE(shows("drawerTermsTile"));
    click(QStringLiteral("drawerSectionSeparator-legalSettings"));
    ASSERT_TRUE(processEventsUntil([&] { return shows("drawerRequestAccountDeletionTile"); }));
    EXPECT_EQ(text(QStringLiteral("drawerTermsTile-subtitle")), QStringLiteral("Review the current service terms"));
    EXPECT_EQ(text(QStringLiteral("drawerPrivacyPolicyTile-subtitle")),
              QStringLiteral("Review data handling and account rights"));
    EXPECT_EQ(text(QStringLiteral("drawerOpenSourceNoticesTile-subtitle")),
              QStringLiteral("Review third-party component licenses"));
    EXPECT_EQ(text(QStringLiteral("drawerRequestAccountDeletionTile-subtitle")),
              QStringLiteral("Queue deletion of account and server data"));
    click(QStringLiteral("drawerSectionSeparator-legalSettings"));
    EXPECT_TRUE(processEventsUntil([&] { return !shows("drawerTermsTile"); }));

    // Opened again, the drawer starts with "Legal" collapsed.
    click(QStringLiteral("drawerSectionSeparator-legalSettings"));
    // Pressed while "Legal" is open. Had the section been closed first, the check after reopening
    // would pass even if the drawer kept the section's state.
    key(Qt::Key_Escape);
    ASSERT_TRUE(closed());
    openDrawer();
    EXPECT_FALSE(shows("drawerTermsTile"));

    // The legal rows open the legal page on their tab; the account row its page.
    struct Page {
        const char* row;
        const char* pageKey;
        int legalTab;  // -1: not the legal page
    };
    const Page pages[] = {
        {"drawerPrivacyPolicyTile", "legalDocumentsScreen", int(LegalDocumentTab::privacy)},
        {"drawerOpenSourceNoticesTile", "legalDocumentsScreen", int(LegalDocumentTab::openSource)},
        {"drawerSyncAccountTile", "syncAccountScreen", -1},
    };
    // The first round finds the drawer open from the check above; the later ones open it again, as
    // each row closes it.
    for (const Page& page : pages) {
        if (!state->drawer()->isOpen()) {
            openDrawer();
        }
        // "Legal" is collapsed each time the drawer opens, so it is opened here for the legal
        // rows. The test on legalExpanded() matters because a click on an open section would close
        // it. The account row is in another section and needs none of this.
        if (!shows(page.row) && !state->drawer()->legalExpanded() && QByteArray(page.row) != "drawerSyncAccountTile") {
            click(QStringLiteral("drawerSectionSeparator-legalSettings"));
        }
        click(QString::fromLatin1(page.row));
        // Closed first, page second: the row's command runs once the drawer is out of the way.
        ASSERT_TRUE(closed()) << page.row;
        ASSERT_TRUE(processEventsUntil([&] { return shows(page.pageKey); })) << page.row;
        if (page.legalTab >= 0) {
            EXPECT_EQ(state->legalDocuments()->currentTab(), page.legalTab);
            // The same page can also ask for acceptance; opened from the drawer it must only show
            // the documents.
            EXPECT_FALSE(state->legalDocuments()->acceptanceMode());
            EXPECT_EQ(text(QStringLiteral("legalDocumentsTitle")), QStringLiteral("Legal"));
        } else {
            EXPECT_EQ(text(QStringLiteral("syncAccountTitle")), QStringLiteral("Sync account"));
            // This build has no cloud: the page says so instead of a form.
            EXPECT_TRUE(shows("syncAccountUnavailableNote"));
            EXPECT_FALSE(shows("syncAccountAuthForm"));
        }
        // The workspace's keys rest while the page covers it; Escape goes back.
        key(Qt::Key_N, Qt::ControlModifier);
        // In the workspace Control+N would open a dialog. No dialog here means that the key did
        // not reach the screen beneath the page.
        EXPECT_EQ(state->dialogs()->current(), nullptr);
        key(Qt::Key_Escape);
        ASSERT_TRUE(processEventsUntil([&] { return !shows(page.pageKey); })) << page.row;
    }
    // The back button too.
    openDrawer();
    click(QStringLiteral("drawerSectionSeparator-legalSettings"));
    click(QStringLiteral("drawerTermsTile"));
    ASSERT_TRUE(processEventsUntil([&] { return shows("legalDocumentsScreen"); }));
    EXPECT_EQ(state->legalDocuments()->currentTab(), int(LegalDocumentTab::terms));
    click(QStringLiteral("legalDocumentsBack"));
    EXPECT_TRUE(processEventsUntil([&] { return !shows("legalDocumentsScreen"); }));
    EXPECT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("workspaceShortcutScope"))->hasActiveFocus(); }));
}

// The backup command is watched from inside the folder chooser, project deletion by the drawer
// staying under its dialog, and the last two commands by what they show once the drawer has
// closed.
TEST_F(NavigationDrawerView, CommandsCloseTheDrawerFirstExceptProjectDeletion)
{
    openDrawer();
    // The folder chooser sees the drawer closed already.
    std::optional<bool> openWhenPicking;
    AppStorageManager::setDefaultFolderChooser([&](QString, std::optional<QString>) {
        // Recorded at the moment the chooser is called. Looking after the wait would prove nothing
        // about the order, since the drawer is closed by then either way.
        openWhenPicking = state->drawer()->isOpen();
        return answerPath(std::nullopt);
    });
    click(QStringLiteral("drawerBackupDataTile"));
    // The optional is empty until the chooser was called, so this also fails when the command
    // never asks for a folder.
    ASSERT_TRUE(processEventsUntil([&] { return openWhenPicking.has_value(); }));
    EXPECT_EQ(openWhenPicking, false);
    ASSERT_TRUE(closed());

    // Project deletion opens its flow over the open drawer, which stays open after.
    await(workspace->projectRepository().createProject(QStringLiteral("Garden")));
    openDrawer();
    click(QStringLiteral("drawerDeleteProjectTile"));
    ASSERT_TRUE(processEventsUntil([&] { return state->dialogs()->current() != nullptr; }));
    EXPECT_TRUE(state->drawer()->isOpen());
    EXPECT_TRUE(shows("drawerDeleteProjectTile"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return state->dialogs()->current() == nullptr; }));
    // The Escape above went to the dialog alone; had it reached the drawer as well, this would be
    // closed and the next click would have no row to hit.
    EXPECT_TRUE(state->drawer()->isOpen());

    // "Sync now" closes the drawer and says why nothing synced.
    click(QStringLiteral("drawerSyncNowTile"));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(processEventsUntil([&] { return toastText() == QStringLiteral("Sync is not configured or authenticated."); }));

    // "Change status colors" opens its page after closing.
    openDrawer();
    click(QStringLiteral("drawerStatusColorsTile"));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(processEventsUntil([&] { return shows("statusColorSettingsLoader"); }));
}

// The outbox is emptied first, so the count starts at 0 whatever the setup had queued. Four new
// projects then queue four mutations, one of them is marked failed, and the badge must read 3.
TEST_F(NavigationDrawerView, TheSyncNowBadgeCountsWaitingOutboxRowsOnly)
{
    await(storage->database().transaction([](SqlConnection& c) { c.execute(QStringLiteral("DELETE FROM pending_mutations")); }));
    openDrawer();
    QQuickItem* badge = item(QStringLiteral("drawerSyncNowPendingCountBadge"));
    EXPECT_TRUE(processEventsUntil([&] { return text(QStringLiteral("drawerSyncNowPendingCountBadge-label")) == "0"; }));
    // The badge's colour at zero, kept to show that it differs from the theme's primary colour,
    // which the badge takes once something waits.
    const QColor neutral = badge->property("color").value<QColor>();
    EXPECT_NE(neutral, app->themeState()->primary());

    for (const char* name : {"One", "Two", "Three", "Four"}) {
        await(workspace->projectRepository().createProject(QString::fromLatin1(name)));
    }
    // The statement lambda gets a pointer to the fixture's clock by value; the clock outlives the
    // await that runs it.
    const ManualClock* now = &clock;
    await(storage->database().transaction([now](SqlConnection& c) {
        // Any row will do, as just one has to leave the waiting ones, so the query sets no order.
        // step() has to come before text(), which reads the current row.
        SqlStatement first(c, QStringLiteral("SELECT client_mutation_id FROM pending_mutations LIMIT 1"));
        first.step();
        const QString id = first.text(0);
        PendingMutationRepository::markFailed(c, WriteContext{.clock = now}, id, std::nullopt, std::nullopt);
    }));
    const qint64 waiting = await(storage->database().execute(
        [](SqlConnection& c) { return PendingMutationRepository::countPendingOutboxMutations(c); }));
    // Ties the badge to the repository's own count: if this fails, the queueing or the marking
    // changed and not the drawer.
    EXPECT_EQ(waiting, 3);
    EXPECT_TRUE(processEventsUntil([&] { return text(QStringLiteral("drawerSyncNowPendingCountBadge-label")) == "3"; }))
        << qPrintable(text(QStringLiteral("drawerSyncNowPendingCountBadge-label")));
    EXPECT_EQ(badge->property("color").value<QColor>(), app->themeState()->primary());
}

// WCAG contrast of white over the colour.
double contrastWithWhite(const QColor& c)
{
    // Turns an sRGB channel from 0 to 1 into linear light, with the straight piece near black that
    // the formula prescribes. Mid grey, 0.5, gives about 0.214.
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    // White has luminance 1, hence 1 + 0.05 on top. The result runs from 1 for white to 21 for
    // black; mid grey gives 1.05 / 0.264, about 4.
    return 1.05 / (l + 0.05);
}

// Walks the whole theme catalog, so a newly added theme is covered without a change here. For each
// theme it waits until the shown colours are the final ones and then measures both ends of the
// badge gradient on four rows.
TEST_F(NavigationDrawerView, RowBadgesKeepTheirWhiteIconReadableInEveryTheme)
{
    AppThemeController& themes = app->themeController();
    openDrawer();
    for (const CorvaneThemeDefinition& theme : AppThemeCatalog::all()) {
        SCOPED_TRACE(appThemeIdName(theme.id).toStdString());
        themes.selectTheme(theme.id);
        // The blend toward the theme runs on real time; judge its end.
        const AppThemeTokens target = appThemeTokens(themes.materialTheme());
        // The target comes from the controller's theme, which is already the new one, while the
        // theme state still blends toward it. Two gradient ends and the error colour must match
        // exactly; measured earlier, the contrast would be that of a mix of two themes.
        ASSERT_TRUE(processEventsUntil([&] {
            const AppThemeTokens shown = app->themeState()->tokens();
            return shown.accentGradientEnd == target.accentGradientEnd &&
                   shown.neutralGradientEnd == target.neutralGradientEnd &&
                   app->themeState()->error() == themes.materialTheme().colorScheme.error;
        }));
        advance(0);
        for (const char* row : {"drawerBackupDataTile", "drawerCheckForUpdatesTile", "drawerBackgroundImageMenuButton",
                                   "drawerDeleteProjectTile"}) {
            SCOPED_TRACE(row);
            auto* fill = item(QLatin1String(row))->findChild<QQuickItem*>(QStringLiteral("drawerIconBadgeFill"));
            ASSERT_NE(fill, nullptr);
            // Checking the two ends is enough for a straight blend between them: luminance is
            // convex in each channel, so no colour between them is brighter than the brighter end.
            for (const char* end : {"gradientStart", "gradientEnd"}) {
                const QColor colour = fill->property(end).value<QColor>();
                // 1.5 allows a luminance of up to 0.65, since 1.05 / 1.5 = 0.7 and 0.05 of that is
                // the formula's offset.
                EXPECT_GE(contrastWithWhite(colour), 1.5) << end << " " << qPrintable(colour.name());
            }
        }
    }
}

// Neon is selected first, so that the check mark and the focus have a known place that is not the
// first row. By mouse the focus starts on the active theme, by the chord on the first one; the
// test follows both ways and compares the menu's place with its row.
TEST_F(NavigationDrawerView, ThemeMenuByMouseAndByItsChord)
{
    AppThemeController& themes = app->themeController();
    themes.selectTheme(AppThemeId::neon);
    openDrawer();
    click(QStringLiteral("drawerThemeMenuButton"));
    ASSERT_TRUE(processEventsUntil([&] { return shows("drawerThemeMenu") && shows("drawerThemeMenuItem-aurora"); }));
    const QStringList slugs = {"vibing", "pineaple", "lumen", "prism", "poenari", "neon", "aurelian", "amethyst", "aurora"};
    QQuickItem* menu = item(QStringLiteral("drawerThemeMenu"));
    // Nine rows of 40 px and 12 px for the card's own margins: 372. A theme added to the catalog
    // changes this number and the list of slugs.
    EXPECT_DOUBLE_EQ(menu->height(), 9 * 40 + 12);
    EXPECT_DOUBLE_EQ(menu->width(), 236);
    double previousY = -1;
    // Each row must lie below the one before, which proves the order on screen and not just that
    // the rows exist. The start at -1 lets the first row stand anywhere in the window.
    for (const QString& slug : slugs) {
        QQuickItem* row = item(QStringLiteral("drawerThemeMenuItem-") + slug);
        const double y = row->mapToScene(QPointF(0, 0)).y();
        EXPECT_GT(y, previousY) << qPrintable(slug);
        previousY = y;
        EXPECT_EQ(shows(QStringLiteral("drawerThemeMenuItem-") + slug + QStringLiteral("-check")), slug == "neon")
            << qPrintable(slug);
    }
    EXPECT_EQ(focusedItem(), item(QStringLiteral("drawerThemeMenuItem-neon")));
    // Right edges meet, 4 px below the row where it stands.
    const QRectF anchor = item(QStringLiteral("drawerThemeMenuButton"))->mapRectToScene(
        QRectF(0, 0, item(QStringLiteral("drawerThemeMenuButton"))->width(),
               item(QStringLiteral("drawerThemeMenuButton"))->height()));
    const QRectF card = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    EXPECT_DOUBLE_EQ(card.right(), anchor.right());
    // Either below the row or, without room there, above it. In a window 800 px high, a menu of
    // 372 px with its gap of 4 fits below only when the row's bottom is at 424 or higher up. The
    // 0.01 takes up rounding.
    EXPECT_TRUE(qFuzzyCompare(card.top(), anchor.bottom() + 4) || card.bottom() <= anchor.top() - 4 + 0.01);

    click(QStringLiteral("drawerThemeMenuItem-lumen"));
    ASSERT_TRUE(processEventsUntil([&] { return menuKey().isEmpty(); }));
    EXPECT_EQ(themes.selectedThemeId(), AppThemeId::lumen);
    EXPECT_EQ(storedString("app.selectedTheme"), QStringLiteral("lumen"));
    EXPECT_EQ(text(QStringLiteral("drawerThemeTile-subtitle")), QStringLiteral("Lumen is active"));
    EXPECT_TRUE(state->drawer()->isOpen());

    // The chord with the drawer closed: the drawer opens, then the menu,
    // focused on the first theme while the check stays on the active one,
    // anchored where the row stands once the drawer is open.
    key(Qt::Key_Escape);
    ASSERT_TRUE(closed());
    key(Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(processEventsUntil([&] {
        // The opening also depends on the fixture's timers, so they are stepped in every round
        // along with the event loop.
        timers.advance(0);
        return menuKey() == QStringLiteral("drawerThemeMenu");
    }));
    // The menu may open while the drawer is still sliding. The slide has to end before the row's
    // place is read below, or the two right edges would be compared at different moments.
    ASSERT_TRUE(settledOpen());
    ASSERT_TRUE(processEventsUntil([&] { return focusedItem() == item(QStringLiteral("drawerThemeMenuItem-vibing")); }));
    EXPECT_TRUE(shows("drawerThemeMenuItem-lumen-check"));
    EXPECT_FALSE(shows("drawerThemeMenuItem-vibing-check"));
    QQuickItem* row = item(QStringLiteral("drawerThemeMenuButton"));
    const QRectF settled = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    menu = item(QStringLiteral("drawerThemeMenu"));
    // The menu was placed for the row's final position: its right edge meets the row's after the
    // slide, with no second placement asked for here.
    EXPECT_DOUBLE_EQ(menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height())).right(), settled.right());
    // Escape closes the menu without a choice.
    key(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return menuKey().isEmpty(); }));
    // Focus had moved to "vibing", so an Escape that took the focused row would show here.
    EXPECT_EQ(themes.selectedThemeId(), AppThemeId::lumen);

    // With the drawer open the chord opens the menu at once.
    key(Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(processEventsUntil([&] { return menuKey() == QStringLiteral("drawerThemeMenu"); }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// Starts from a Nature wallpaper, because that makes the menu open the second section and scroll
// down to the chosen row. The Abstract header is then above the visible part, and the test has to
// scroll back to reach it.
TEST_F(NavigationDrawerView, WallpaperMenuSectionsChoicesAndItsChord)
{
    AppBackgroundImageController& images = app->backgroundImageController();
    images.selectImage(AppBackgroundImageId::blueHourPeaks);
    openDrawer();
    EXPECT_EQ(text(QStringLiteral("drawerBackgroundImageTile-subtitle")), QStringLiteral("Blue Hour Peaks is active"));
    click(QStringLiteral("drawerBackgroundImageMenuButton"));
    // A Nature wallpaper: Nature open with its row focused, Abstract closed.
    ASSERT_TRUE(processEventsUntil(
        [&] { return focusedItem() && focusedItem()->objectName() == "drawerBackgroundImageMenuItem-blue-hour-peaks"; }));
    EXPECT_TRUE(shows("drawerBackgroundImageSection-nature"));
    EXPECT_FALSE(shows("drawerBackgroundImageSection-abstract"));
    EXPECT_TRUE(shows("drawerBackgroundImageMenuItem-blue-hour-peaks-check"));
    // The counts stand in the headers even while a section is closed. 28 and 10 make 38
    // wallpapers, the number the thumbnail test waits for.
    EXPECT_EQ(text(QStringLiteral("drawerBackgroundImageSectionHeader-abstract-count")), QStringLiteral("28"));
    EXPECT_EQ(text(QStringLiteral("drawerBackgroundImageSectionHeader-nature-count")), QStringLiteral("10"));
    QQuickItem* menu = item(QStringLiteral("drawerBackgroundImageMenu"));
    EXPECT_DOUBLE_EQ(menu->width(), 292);
    EXPECT_DOUBLE_EQ(menu->height(), 420);

    // Scrolled up, a tap on the Abstract header opens it; Escape leaves the
    // wallpaper as it was.
    QQuickItem* abstractHeader = item(QStringLiteral("drawerBackgroundImageSectionHeader-abstract"));
    // Compares the header's top-left corner with the card's rectangle, since shows() would call
    // the header visible although it is scrolled out.
    EXPECT_FALSE(menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()))
                     .contains(abstractHeader->mapToScene(QPointF(0, 0))));
    scrollIntoView(abstractHeader);
    view->click(abstractHeader);
    EXPECT_TRUE(processEventsUntil([&] { return shows("drawerBackgroundImageMenuItem-coral-flow"); }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return menuKey().isEmpty(); }));
    EXPECT_EQ(images.selectedImageId(), AppBackgroundImageId::blueHourPeaks);

    // "None" switches the wallpaper off.
    click(QStringLiteral("drawerBackgroundImageMenuButton"));
    ASSERT_TRUE(processEventsUntil([&] { return shows("drawerBackgroundImageMenuItem-none"); }));
    click(QStringLiteral("drawerBackgroundImageMenuItem-none"));
    ASSERT_TRUE(processEventsUntil([&] { return menuKey().isEmpty(); }));
    EXPECT_EQ(images.selectedImageId(), std::nullopt);
    // Stored as the word "none" and not as a missing key: a fresh installation, with nothing
    // chosen, shows Coral Flow, so the choice of no wallpaper has to be kept as a value of its
    // own.
    EXPECT_EQ(storedString("app.selectedBackgroundImage"), QStringLiteral("none"));
    EXPECT_EQ(text(QStringLiteral("drawerBackgroundImageTile-subtitle")), QStringLiteral("No background image is active"));
    EXPECT_TRUE(shows("drawerBackgroundImageValueChip-none"));

    // By the chord with the drawer closed: "None" focused, Abstract open.
    key(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return menuKey().isEmpty(); }));
    EXPECT_EQ(images.selectedImageId(), std::nullopt);
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// The walk goes round a ring: "None", the Abstract header, its 28 rows from coral-flow to
// harvest-lines, the Nature header, and its 10 rows from misty-river to golden-dunes. The rows of
// a closed section are not in the ring. With no wallpaper selected the menu opens with Abstract
// open and Nature closed.
TEST_F(NavigationDrawerView, WallpaperMenuArrowsWalkRowsAndHeadersAndReturnChooses)
{
    AppBackgroundImageController& images = app->backgroundImageController();
    images.selectImage(std::nullopt);
    const auto focusedName = [&] { return focusedItem() ? focusedItem()->objectName() : QString(); };
    key(Qt::Key_9, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(processEventsUntil([&] {
        timers.advance(0);
        return focusedName() == QStringLiteral("drawerBackgroundImageMenuItem-none");
    }));
    QQuickItem* menu = item(QStringLiteral("drawerBackgroundImageMenu"));
    // Taken once, before any key: the card stays where it is while its list scrolls inside it.
    const QRectF card = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    // Each key press lands on the named row or header, which the list
    // scrolls into the card.
    const auto press = [&](Qt::Key pressed, const QString& expected) {
        // The helper returns an AssertionResult so that EXPECT_TRUE prints which key was pressed
        // and where the focus went instead.
        key(pressed);
        if (!processEventsUntil([&] { return focusedName() == expected; })) {
            return ::testing::AssertionFailure() << "after " << qPrintable(QKeySequence(pressed).toString()) << " focus is on "
                                                 << qPrintable(focusedName()) << ", not " << qPrintable(expected);
        }
        QQuickItem* focused = focusedItem();
        // Once a section's opening or closing has run its course.
        const bool inCard = processEventsUntil([&] {
            // The whole row must lie inside the card, not just a corner, so a row cut off at the
            // edge fails.
            return card.contains(focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height())));
        });
        if (!inCard) {
            return ::testing::AssertionFailure() << qPrintable(expected) << " is outside the card";
        }
        return ::testing::AssertionSuccess();
    };
    const auto row = [](const char* slug) { return QStringLiteral("drawerBackgroundImageMenuItem-") + QLatin1String(slug); };
    const QString abstractHeader = QStringLiteral("drawerBackgroundImageSectionHeader-abstract");
    const QString natureHeader = QStringLiteral("drawerBackgroundImageSectionHeader-nature");

    // Down: into the open Abstract section row by row; Up goes back the same way.
    EXPECT_TRUE(press(Qt::Key_Down, abstractHeader));
    EXPECT_TRUE(press(Qt::Key_Down, row("coral-flow")));
    EXPECT_TRUE(press(Qt::Key_Down, row("soft-waves")));
    EXPECT_TRUE(press(Qt::Key_Up, row("coral-flow")));
    EXPECT_TRUE(press(Qt::Key_Up, abstractHeader));
    EXPECT_TRUE(press(Qt::Key_Up, row("none")));
    // Up from the first entry wraps to the last one, the closed Nature
    // section's header (its rows are skipped); the row above it is Abstract's
    // last, far below the fold.
    EXPECT_TRUE(press(Qt::Key_Up, natureHeader));
    EXPECT_TRUE(press(Qt::Key_Up, row("harvest-lines")));
    EXPECT_TRUE(press(Qt::Key_Down, natureHeader));
    // Enter on a header opens its section: Down reaches its first row; Down
    // from the last entry wraps to "None".
    EXPECT_TRUE(press(Qt::Key_Return, natureHeader));
    EXPECT_TRUE(processEventsUntil([&] { return shows("drawerBackgroundImageSection-nature"); }));
    EXPECT_TRUE(press(Qt::Key_Down, row("misty-river")));
    EXPECT_TRUE(press(Qt::Key_Up, natureHeader));
    EXPECT_TRUE(press(Qt::Key_Up, row("harvest-lines")));
    // Space on a header closes it: its rows leave the walk at once.
    for (int i = 0; i < 28; ++i) {
        // From harvest-lines, the last of the 28 rows, 27 presses reach coral-flow and the 28th
        // reaches the header. The focus is not awaited between presses, so each one must move it
        // before the next arrives.
        key(Qt::Key_Up);
    }
    EXPECT_EQ(focusedName(), abstractHeader);
    EXPECT_TRUE(press(Qt::Key_Space, abstractHeader));
    // With Abstract closed the next entry is the Nature header, 28 rows further down before.
    EXPECT_TRUE(press(Qt::Key_Down, natureHeader));
    EXPECT_TRUE(press(Qt::Key_Up, abstractHeader));
    EXPECT_TRUE(press(Qt::Key_Up, row("none")));
    // Up from "None" wraps to golden-dunes and no longer to the Nature header, because Nature was
    // opened above and its rows are now the end of the ring.
    EXPECT_TRUE(press(Qt::Key_Up, row("golden-dunes")));
    EXPECT_TRUE(press(Qt::Key_Down, row("none")));
    // Return and Space on a header only open or close the section; the menu must still be there
    // after all of it.
    EXPECT_EQ(menuKey(), QStringLiteral("drawerBackgroundImageMenu"));

    // Return on a row chooses it.
    EXPECT_TRUE(press(Qt::Key_Up, row("golden-dunes")));
    EXPECT_TRUE(press(Qt::Key_Up, row("ocean-horizon")));
    // Sent without press(), which waits for a focused row: choosing closes the menu and the row
    // goes with it.
    key(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return menuKey().isEmpty(); }));
    EXPECT_EQ(images.selectedImageId(), AppBackgroundImageId::oceanHorizon);
    EXPECT_EQ(storedString("app.selectedBackgroundImage"), QStringLiteral("ocean-horizon"));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// The cache is one for the whole process, so it is cleared to make the count mean this menu alone.
// Both sections are opened to have every row ask for its picture; after that the test covers reuse
// and a picture that cannot be loaded.
TEST_F(NavigationDrawerView, ThumbnailsAreDecodedSmallAndKeptAndAMissingOneFallsBack)
{
    WallpaperThumbnailCache& cache = WallpaperThumbnailCache::instance();
    cache.clear();
    openDrawer();
    click(QStringLiteral("drawerBackgroundImageMenuButton"));
    ASSERT_TRUE(processEventsUntil([&] { return shows("drawerBackgroundImageMenuItem-coral-flow"); }));
    // Nature opens too (its header lies below the fold).
    auto* menu = qobject_cast<BackgroundImageMenuRequest*>(state->menus()->current());
    ASSERT_NE(menu, nullptr);
    menu->toggleSection(QStringLiteral("nature"));
    // Every row's picture arrives from the loader thread.
    ASSERT_TRUE(processEventsUntil([&] { return cache.count() == 38; }, 20000));
    // For 38 pictures, 10 MiB leaves about 276,000 bytes each, so pictures kept at their full size
    // would soon go over it.
    EXPECT_LT(cache.bytes(), 10 * 1024 * 1024);
    // Held in a local on purpose: copies of a QImage share their pixels, so an equal constBits()
    // pointer below means the same decoded data. While this copy lives, its memory cannot be
    // reused for a new picture that would happen to have the same address.
    const QImage one = cache.thumbnail(QStringLiteral("golden-dunes"));
    EXPECT_EQ(one.size(), QSize(WallpaperThumbnailCache::kWidth, WallpaperThumbnailCache::kHeight));
    // Kept: asked again, the same pixels come back without a decode.
    EXPECT_EQ(cache.thumbnail(QStringLiteral("golden-dunes")).constBits(), one.constBits());

    // An asset that cannot be read gives no picture, is not kept, and the swatch shows its plain fill.
    EXPECT_TRUE(WallpaperThumbnailCache::decode(dir.filePath(QStringLiteral("missing.jpg"))).isNull());
    EXPECT_TRUE(cache.thumbnail(QStringLiteral("no-such-wallpaper")).isNull());
    // A failed lookup must not take a place in the cache, so the count is still the 38 real
    // pictures.
    EXPECT_EQ(cache.count(), 38);
    // A swatch on its own in a small view, because no row of the menu has a wallpaper without a
    // file. It asks for its picture by the same name that just failed in the cache.
    auto harness = LoadedView::loadInline(
        "import QtQuick\nimport Corvane.App\nAppBackgroundImagePreviewSwatch {\n"
        "    required property AppThemeState appTheme\n    theme: appTheme\n    width: 38; height: 24\n"
        "    source: 'image://corvaneWallpaperThumbnail/no-such-wallpaper'\n}\n",
        {{QStringLiteral("appTheme"), QVariant::fromValue<QObject*>(app->themeState())}}, QSize(60, 40));
    ASSERT_TRUE(harness);
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* image = harness->find(QStringLiteral("wallpaperSwatchImage"));
        return image && image->property("status").toInt() == 3;  // Image.Error
    }));
    EXPECT_TRUE(harness->require(QStringLiteral("wallpaperSwatchFallback"))->isVisible());
    // The menu stays usable.
    EXPECT_EQ(menuKey(), QStringLiteral("drawerBackgroundImageMenu"));
    state->menus()->dismissCurrent();
    EXPECT_TRUE(processEventsUntil([&] { return menuKey().isEmpty(); }));
}

TEST_F(NavigationDrawerView, AReplayedOpenRequestWaitsForTheRowsFirstLayout)
{
    // Asked before any row exists: kept, then opened once the row is laid out.
    DrawerThemeSelectorController* selector = state->themeSelector();
    // No row has been built yet, which is the case to be tested; if the drawer had been opened
    // before, the request below would find a row and not wait.
    ASSERT_EQ(selector->attachedTile(), nullptr);
    selector->openMenu();
    EXPECT_TRUE(selector->pendingOpenRequest());
    // Opened through the state and not by key: the point is that the row's arrival alone sets off
    // the waiting request.
    state->drawer()->openDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return menuKey() == QStringLiteral("drawerThemeMenu"); }));
    EXPECT_FALSE(selector->pendingOpenRequest());
    // Opened by request, the menu focuses its first theme and not the active one, which is Neon on
    // a fresh installation.
    EXPECT_TRUE(processEventsUntil([&] { return focusedItem() == item(QStringLiteral("drawerThemeMenuItem-vibing")); }));
}

// The row stands in a Loader of a separate small view, so that the test can take it away and build
// it again at a chosen moment. The drawer itself is never opened.
TEST_F(NavigationDrawerView, ARowReplacedBeforeItOpensTheMenuHandsTheRequestToTheNext)
{
    DrawerThemeSelectorController* selector = state->themeSelector();
    // No row is attached yet, so the request waits in the selector until the Loader builds one.
    selector->openMenu();
    auto harness = LoadedView::loadInline(
        "import QtQuick\nimport Corvane.App\nItem {\n    id: harness\n"
        "    required property DrawerThemeSelectorController selector\n"
        "    Loader {\n        objectName: 'rowLoader'\n        width: 300; height: 60\n        active: false\n"
        "        sourceComponent: DrawerThemeSelectorTile { controller: harness.selector }\n    }\n}\n",
        {{QStringLiteral("selector"), QVariant::fromValue<QObject*>(selector)}}, QSize(400, 120));
    ASSERT_TRUE(harness);
    QQuickItem* loader = harness->require(QStringLiteral("rowLoader"));
    // The first row takes the request and is laid out at once; it is
    // replaced before the menu could open from it.
    loader->setProperty("active", true);
    QObject* first = selector->attachedTile();
    ASSERT_NE(first, nullptr);
    // The first row has taken the request over, so from here on it would be lost with the row
    // unless the row hands it back.
    EXPECT_FALSE(selector->pendingOpenRequest());
    // Off and on again with no event processing between, so the first row gets no chance to open
    // the menu before it is replaced.
    loader->setProperty("active", false);
    loader->setProperty("active", true);
    ASSERT_NE(selector->attachedTile(), nullptr);
    ASSERT_NE(selector->attachedTile(), first);
    EXPECT_TRUE(processEventsUntil([&] {
        // The replaced row is only marked for deletion until this runs. Delivering it while
        // waiting makes sure that the menu still opens when the first row is really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return menuKey() == QStringLiteral("drawerThemeMenu");
    }));
    EXPECT_FALSE(selector->pendingOpenRequest());
}

// Four settings that reach the preferences by different ways: a drawer row, the theme, the
// wallpaper and the sidebar. For each one the write is made to fail, and the new value must stay
// in effect while an error toast appears.
TEST_F(NavigationDrawerView, ASettingThatCannotBeWrittenStaysAndIsToldAsAnError)
{
    openDrawer();
    struct Case {
        const char* name;
        std::function<void()> change;
        // Asked in the child after the failed write; true when the changed value is still the one
        // in use.
        std::function<bool()> inEffect;
    };
    const Case cases[] = {
        {"drawer switch", [&] { state->drawer()->activate(QStringLiteral("drawerShowFullPromptTile")); },
         [&] { return state->preferences()->showFullPromptByDefault(); }},
        {"theme", [&] { app->themeController().selectTheme(AppThemeId::aurora); },
         [&] { return app->themeController().selectedThemeId() == AppThemeId::aurora; }},
        {"wallpaper", [&] { app->backgroundImageController().selectImage(std::nullopt); },
         [&] { return !app->backgroundImageController().selectedImageId().has_value(); }},
        {"sidebar toggle", [&] { state->sidebar()->setPriorityBadgeVisibility(!state->sidebar()->showPriorityNumbers()); },
         [&, before = state->sidebar()->showPriorityNumbers()] { return state->sidebar()->showPriorityNumbers() != before; }},
    };
    // Nothing of the parent's may be in flight in the child.
    ASSERT_TRUE(app->preferences().flush());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A full disk, in a child: the value shows, the write fails after the
        // change, and the user is told.
        const std::optional<bool> told = runWithFileSizeLimit(16, [&] {
            // Runs in the child, so the change stays there and the next case starts again from the
            // parent's values.
            c.change();
            // Forces the write to happen now and ignores the result, since it is meant to fail;
            // what counts is what the user is told.
            app->preferences().flush();
            // Only the write's outcome is delivered: the child's event loop
            // must not reach the parent's database worker.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
            // All three must hold: the tone, the exact text, and the value still in effect. The
            // conditions are joined because only a single bool comes back from the child.
            return toastTone() == int(AppToastTone::Error) &&
                   toastText() == QStringLiteral("Unable to save the setting: the preferences file could not be written.") &&
                   c.inEffect();
        });
        // The result is an optional, so a child that brought back no answer fails here just as one
        // that answered false.
        EXPECT_EQ(told, true);
    }
}

}  // namespace
