// The workspace's eleven settings: defaults when nothing is stored, exact
// parsing of the three choices, and setters that change the screen first,
// tell the editor, then write.
#include "presentation/screens/workspace/workspace_preferences.h"

#include "application/services/editor_test_fixture.h"
#include "infrastructure/preferences/preferences_store.h"

#include "support/view_test_helpers.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

// Checks WorkspacePreferences between its two partners: a PreferencesStore on a JSON file in the
// fixture's directory, and the editor the fixture supplies. Each test builds the preferences over
// both and calls restore() before it reads or sets anything. Results are then looked for in four
// places: the getters, the signals, the file as a second store reads it, and the editor's own
// behaviour after an autosave. The last test goes through QML, where bindings and a click take the
// place of direct calls.
class WorkspacePreferencesTest : public EditorTest {
protected:
    QString preferencesPath() const { return dir.filePath(QStringLiteral("preferences.json")); }

    // Selects a task, types in it and lets the autosave run: whether the
    // editor bumped the task's activity shows what it was told.
    bool firstAutosaveBumpsActivity()
    {
        const QString task = newTask();
        // The selection has to finish before typing, or the words could go to a composer that does
        // not yet belong to this task.
        await(editor->selectConversation(task));
        type(QStringLiteral("first words"));
        advance(ConversationEditorService::autosaveDelayMs);
        const auto& signal = editor->revealSignal();
        // Both the task and the reason must match, so a reveal of another task or for another
        // cause counts as false, as does having no signal at all.
        return signal && signal->conversationId == task &&
               signal->reason == ConversationRevealReason::autosaveActivityBump;
    }

    // The initializer calls preferencesPath(), which reads dir from the base class. That works
    // because base members are built before this one.
    std::unique_ptr<PreferencesStore> preferences = std::make_unique<PreferencesStore>(preferencesPath());
};

TEST_F(WorkspacePreferencesTest, NothingStoredGivesTheDefaults)
{
    WorkspacePreferences prefs(*preferences, *editor);
    // The spy is attached before restore() so that the restore's own signal is counted: one for
    // the whole load, even with nothing stored, not one for each setting.
    QSignalSpy changed(&prefs, &WorkspacePreferences::changed);
    prefs.restore();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(prefs.showConversationDescriptions());
    EXPECT_FALSE(prefs.showFullPromptByDefault());
    EXPECT_FALSE(prefs.rememberComposerSize());
    EXPECT_FALSE(prefs.bumpAutosaveActivity());
    EXPECT_FALSE(prefs.setExecutingOnCopyWhenOpen());
    EXPECT_TRUE(prefs.pinSidebarHeader());
    EXPECT_TRUE(prefs.statusSeparatorVisibility());
    EXPECT_TRUE(prefs.prioritySeparatorVisibility());
    EXPECT_EQ(prefs.taskNotesPlacement(), TaskNotesPlacement::last);
    EXPECT_EQ(prefs.desktopLeftPaneWidthPixels(), 286);
    EXPECT_EQ(prefs.promptTarget(), QStringLiteral("codexCli"));
    // The getter alone would not show this: restore() must also leave the editor not bumping.
    EXPECT_FALSE(firstAutosaveBumpsActivity());
    // Reading writes nothing.
    EXPECT_FALSE(QFile::exists(preferencesPath()));
}

TEST_F(WorkspacePreferencesTest, StoredValuesAreReadExactly)
{
    struct Case {
        const char* placement;
        const char* width;
        const char* target;
        TaskNotesPlacement expectedPlacement;
        int expectedWidth;
        const char* expectedTarget;
    };
    // The first row holds near misses: wrong case for the placement and width, and only the start
    // of "claudeWeb" for the target. Matching is exact, so all three fall back to their defaults,
    // 286 being the default width.
    for (const Case& c : {Case{"First", "WIDE", "claude", TaskNotesPlacement::last, 286, "codexCli"},
                          Case{"first", "wide", "claudeWeb", TaskNotesPlacement::first, 336, "claudeWeb"},
                          Case{"last", "wider", "codexWeb", TaskNotesPlacement::last, 384, "codexWeb"}}) {
        // Writing to the store directly gets round the setters, which refuse unknown names, so
        // that restore() itself has to deal with them.
        preferences->setString(QStringLiteral("workspace.taskNotesPlacement"), QString::fromLatin1(c.placement));
        preferences->setString(QStringLiteral("workspace.desktopLeftPaneWidth"), QString::fromLatin1(c.width));
        preferences->setString(QStringLiteral("workspace.lastPromptTarget"), QString::fromLatin1(c.target));
        // A new object for each row keeps values restored for the row before from hiding a failed
        // read.
        WorkspacePreferences prefs(*preferences, *editor);
        prefs.restore();
        EXPECT_EQ(prefs.taskNotesPlacement(), c.expectedPlacement) << c.placement;
        EXPECT_EQ(prefs.desktopLeftPaneWidthPixels(), c.expectedWidth) << c.width;
        EXPECT_EQ(prefs.promptTarget(), QString::fromLatin1(c.expectedTarget)) << c.target;
    }

    // These stored values are the opposite of the defaults (pinned true, full prompt false), so a
    // setting that was not read would show.
    preferences->setBool(QStringLiteral("workspace.pinSidebarHeader"), false);
    preferences->setBool(QStringLiteral("workspace.showFullPrompt"), true);
    // A value of the wrong type reads as absent.
    preferences->setString(QStringLiteral("workspace.statusSeparatorVisibility"), QStringLiteral("false"));
    preferences->setBool(QStringLiteral("workspace.bumpAutosaveActivity"), true);
    WorkspacePreferences prefs(*preferences, *editor);
    prefs.restore();
    EXPECT_FALSE(prefs.pinSidebarHeader());
    EXPECT_TRUE(prefs.showFullPromptByDefault());
    EXPECT_TRUE(prefs.statusSeparatorVisibility());
    // No setter ran here, so the editor can have learned of the stored value only through
    // restore().
    EXPECT_TRUE(firstAutosaveBumpsActivity());
}

TEST_F(WorkspacePreferencesTest, SettersChangeTheScreenThenWriteTheirKey)
{
    WorkspacePreferences prefs(*preferences, *editor);
    prefs.restore();
    // Attached after restore(), so the count below covers the setters alone.
    QSignalSpy changed(&prefs, &WorkspacePreferences::changed);

    // "Disable status separator" switched on stores visibility false.
    prefs.setStatusSeparatorVisibility(false);
    prefs.setShowConversationDescriptions(true);
    prefs.setTaskNotesPlacementName(QStringLiteral("first"));
    prefs.setDesktopLeftPaneWidth(DesktopLeftPaneWidth::wider);
    prefs.setPromptTarget(QStringLiteral("claudeCodeCli"));
    // Unknown names change nothing and write nothing.
    prefs.setPromptTarget(QStringLiteral("codex"));
    prefs.setTaskNotesPlacementName(QStringLiteral("middle"));
    // Seven setter calls were made since the spy was attached. Five were accepted and signalled
    // once each; "codex" and "middle" were refused and add nothing.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_FALSE(prefs.statusSeparatorVisibility());
    EXPECT_EQ(prefs.desktopLeftPaneWidthPixels(), 384);

    // The flush must come before the second store is opened, since that store sees only what has
    // reached the file.
    ASSERT_TRUE(preferences->flush());
    PreferencesStore reopened(preferencesPath());
    EXPECT_EQ(reopened.getBool(QStringLiteral("workspace.statusSeparatorVisibility")), false);
    EXPECT_EQ(reopened.getBool(QStringLiteral("workspace.showConversationDescriptions")), true);
    // The refused names came after the accepted ones, so finding "first" here and "claudeCodeCli"
    // below shows that neither refusal overwrote a stored value.
    EXPECT_EQ(reopened.getString(QStringLiteral("workspace.taskNotesPlacement")), QStringLiteral("first"));
    EXPECT_EQ(reopened.getString(QStringLiteral("workspace.desktopLeftPaneWidth")), QStringLiteral("wider"));
    EXPECT_EQ(reopened.getString(QStringLiteral("workspace.lastPromptTarget")), QStringLiteral("claudeCodeCli"));
    // Settings never changed stay absent.
    EXPECT_FALSE(reopened.contains(QStringLiteral("workspace.pinSidebarHeader")));
    EXPECT_FALSE(reopened.contains(QStringLiteral("workspace.viewState.default")));
}

TEST_F(WorkspacePreferencesTest, AutosaveBumpReachesTheEditorEvenWhenTheWriteFails)
{
    // An ordinary file takes the name that the store's path needs as a directory, so
    // "blocked/preferences.json" cannot be created and the write must fail.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferencesStore unwritable(dir.filePath(QStringLiteral("blocked/preferences.json")));
    WorkspacePreferences prefs(unwritable, *editor);
    prefs.restore();
    QSignalSpy failed(&prefs, &WorkspacePreferences::saveFailed);

    prefs.setBumpAutosaveActivity(true);
    // Read before any events are processed: the new value does not wait for the write.
    EXPECT_TRUE(prefs.bumpAutosaveActivity());
    // The write ends after the change; its failure follows it.
    ASSERT_TRUE(processEventsUntil([&] { return failed.count() == 1; }));
    EXPECT_FALSE(failed.first().first().toString().isEmpty());
    // The failed write takes nothing back: the editor still acts on the new value.
    EXPECT_TRUE(firstAutosaveBumpsActivity());
}

TEST_F(WorkspacePreferencesTest, ViewsBindToThePropertiesAndCallTheSetters)
{
    WorkspacePreferences prefs(*preferences, *editor);
    prefs.restore();
    // The object is handed over at creation because the root item declares it as a required
    // property. QML compares the placement with the text "first", while the C++ getter returns an
    // enum.
    auto view = LoadedView::loadInline(R"(
        import QtQuick
        import Corvane.App
        Item {
            id: root
            required property WorkspacePreferences prefs
            property int sidebarWidth: prefs.desktopLeftPaneWidthPixels
            property bool notesFirst: prefs.taskNotesPlacement === "first"
            width: 200; height: 200
            MouseArea {
                objectName: "disableStatusSeparator"
                anchors.fill: parent
                onClicked: root.prefs.setStatusSeparatorVisibility(!root.prefs.statusSeparatorVisibility)
            }
        }
    )",
                                       {{QStringLiteral("prefs"), QVariant::fromValue(&prefs)}});
    ASSERT_NE(view->root(), nullptr);
    EXPECT_EQ(view->root()->property("sidebarWidth").toInt(), 286);
    prefs.setDesktopLeftPaneWidthName(QStringLiteral("wide"));
    prefs.setTaskNotesPlacement(TaskNotesPlacement::first);
    // The bindings were evaluated at load, with 286, and run again only when a change is
    // signalled. Reading 336 therefore proves the notification as well as the value.
    EXPECT_EQ(view->root()->property("sidebarWidth").toInt(), 336);
    EXPECT_TRUE(view->root()->property("notesFirst").toBool());

    // The handler passes the negation of the current value. The default is true, so one click
    // stores false.
    view->click(view->require(QStringLiteral("disableStatusSeparator")));
    EXPECT_FALSE(prefs.statusSeparatorVisibility());
    ASSERT_TRUE(preferences->flush());
    EXPECT_EQ(PreferencesStore(preferencesPath()).getBool(QStringLiteral("workspace.statusSeparatorVisibility")), false);
    // QML reports a broken binding or an unknown property as a warning and carries on, so the list
    // is checked on its own.
    EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace corvane::testing
