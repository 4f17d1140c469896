/*
 * Checks the data behind the shortcut guide without any window. Binding tables go into
 * buildShortcutGuideSections(), which groups them into sections of rows with a label, an enabled
 * flag and key tokens, and the tests read the result back by title or id. The enabled flags are
 * asked for while the sections are built, so a later change of state shows only after building
 * again. Further tests cover how sections spread over columns at a given width and how the keycap
 * colours are mixed from a theme.
 */
#include "presentation/shortcuts/workspace_shortcut_guide.h"
#include "presentation/shortcuts/workspace_shortcut_tables.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvane;

namespace {

MainViewShortcutCallbacks mainCallbacks(bool taskEnabled, bool promptEnabled)
{
    MainViewShortcutCallbacks c;
    c.isTaskShortcutEnabled = [taskEnabled] { return taskEnabled; };
    c.isPromptShortcutEnabled = [promptEnabled] { return promptEnabled; };
    return c;
}

QStringList titles(const QList<WorkspaceShortcutGuideSection>& sections)
{
    QStringList list;
    for (const auto& s : sections) list << s.title;
    return list;
}

// Returns the first match or null. The pointer leads into the caller's list, so that list must be
// a named variable that is neither changed nor destroyed while the pointer is used.
const WorkspaceShortcutGuideItem* item(const QList<WorkspaceShortcutGuideSection>& sections, const QString& id)
{
    for (const auto& s : sections) {
        for (const auto& i : s.items) {
            if (i.id == id) return &i;
        }
    }
    return nullptr;
}

// Gives one string per column, with the titles in it joined in order, so a whole layout compares
// as one list.
QStringList titlesOfColumns(const QList<WorkspaceShortcutGuideSection>& sections, double width)
{
    QStringList columns;
    for (const auto& column :
         distributeSectionsIntoColumns(sections, shortcutGuideColumnCount(int(sections.size()), width))) {
        QStringList names;
        for (int index : column) names << sections[index].title;
        columns << names.join(" + ");
    }
    return columns;
}

}  // namespace

TEST(ShortcutGuide, MainTableGivesFourSectionsWithTheirCountsAndDimsTaskAndPromptRows)
{
    const auto sections =
        buildShortcutGuideSections(buildMainViewShortcutBindings(mainCallbacks(false, false)), ShortcutPlatform::linuxDesktop);
    EXPECT_EQ(titles(sections), (QStringList{"Search & Views", "List & Filters", "Task", "Prompt"}));
    // The counts add up to 7 + 12 + 10 + 9 = 38 rows. The flag is false only for the two sections
    // whose tests answer no here.
    const std::map<QString, std::pair<int, bool>> expected{
        {"Search & Views", {7, true}}, {"List & Filters", {12, true}}, {"Task", {10, false}}, {"Prompt", {9, false}}};
    for (const auto& section : sections) {
        const auto [count, enabled] = expected.at(section.title);
        EXPECT_EQ(section.items.size(), count) << section.title.toStdString();
        for (const auto& i : section.items) {
            EXPECT_EQ(i.isEnabled, enabled) << i.id.toStdString();
            // Each action also runs with Meta in place of Control, yet the guide lists one chord
            // for it.
            EXPECT_EQ(i.chords.size(), 1) << i.id.toStdString();
        }
    }

    const auto enabled =
        buildShortcutGuideSections(buildMainViewShortcutBindings(mainCallbacks(true, true)), ShortcutPlatform::linuxDesktop);
    for (const auto& section : enabled) {
        for (const auto& i : section.items) EXPECT_TRUE(i.isEnabled) << i.id.toStdString();
    }
}

TEST(ShortcutGuide, ChordTokensFollowThePlatform)
{
    const auto bindings = buildMainViewShortcutBindings(mainCallbacks(true, true));
    // One expected row: the id, the platform it is drawn for and its keycap texts from left to
    // right. Modifiers come in the order Ctrl, Alt, Shift, then the key; on macOS and iOS they
    // become symbols in the same order.
    struct Case {
        const char* id;
        ShortcutPlatform platform;
        QStringList tokens;
    };
    const Case cases[] = {
        {"main.quickSearch", ShortcutPlatform::linuxDesktop, {"Ctrl", "F"}},
        {"main.quickSearch", ShortcutPlatform::macos, {"⌘", "F"}},
        {"main.openCopyTargetMenu", ShortcutPlatform::linuxDesktop, {"Ctrl", "Alt", "Shift", "C"}},
        {"main.openCopyTargetMenu", ShortcutPlatform::ios, {"⌘", "⌥", "⇧", "C"}},
        {"main.navigatePreviousConversation", ShortcutPlatform::linuxDesktop, {"Ctrl", "Alt", "←"}},
        {"main.navigateNextConversation", ShortcutPlatform::linuxDesktop, {"Ctrl", "Alt", "→"}},
        {"main.selectConversationAbove", ShortcutPlatform::linuxDesktop, {"Ctrl", "Alt", "Shift", "↑"}},
        {"main.selectConversationBelow", ShortcutPlatform::windows, {"Ctrl", "Alt", "Shift", "↓"}},
        {"main.openThemeMenu", ShortcutPlatform::linuxDesktop, {"Ctrl", "Shift", "0"}},
    };
    for (const Case& c : cases) {
        const auto sections = buildShortcutGuideSections(bindings, c.platform);
        const auto* found = item(sections, c.id);
        ASSERT_NE(found, nullptr) << c.id;
        ASSERT_EQ(found->chords.size(), 1) << c.id;
        EXPECT_EQ(found->chords[0].tokens, c.tokens) << c.id;
    }

    // Trigger names as the toolkit spells them, first letters raised.
    EXPECT_EQ(shortcutGuideTokensForActivator({Qt::Key_Escape, true}, ShortcutPlatform::linuxDesktop),
              (QStringList{"Ctrl", "Esc"}));
    EXPECT_EQ(shortcutGuideTokensForActivator({Qt::Key_PageDown}, ShortcutPlatform::linuxDesktop), QStringList{"PgDown"});
    // The flags after the key begin with Control, and the fourth is Meta.
    EXPECT_EQ(shortcutGuideTokensForActivator({Qt::Key_Space, false, false, false, true}, ShortcutPlatform::linuxDesktop),
              (QStringList{"Meta", "Space"}));
    EXPECT_EQ(shortcutGuideTokensForActivator({Qt::Key_Backspace}, ShortcutPlatform::macos), QStringList{"⌫"});
}

TEST(ShortcutGuide, KanbanTableMergesTheTwoSearchChordsAndDimsBackWhileSearching)
{
    bool searching = false;
    KanbanViewShortcutCallbacks callbacks;
    callbacks.isSearchFieldFocused = [&searching] { return searching; };
    const auto bindings = buildKanbanViewShortcutBindings(callbacks);

    auto sections = buildShortcutGuideSections(bindings, ShortcutPlatform::linuxDesktop);
    ASSERT_EQ(titles(sections), (QStringList{"Board", "Filters & Projects"}));
    EXPECT_EQ(sections[0].items.size(), 6);
    EXPECT_EQ(sections[1].items.size(), 3);
    const auto* search = item(sections, "kanban.focusSearchField");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->label, "Search board");
    ASSERT_EQ(search->chords.size(), 2);
    EXPECT_EQ(search->chords[0].tokens, (QStringList{"Ctrl", "L"}));
    EXPECT_EQ(search->chords[1].tokens, (QStringList{"Ctrl", "4"}));
    EXPECT_EQ(item(sections, "kanban.back")->chords[0].tokens, QStringList{"Backspace"});
    EXPECT_TRUE(item(sections, "kanban.back")->isEnabled);

    searching = true;
    // The earlier list still says that back is enabled; only building again asks the test anew.
    // The row pointer taken above belongs to the replaced list, so rows are looked up afresh.
    sections = buildShortcutGuideSections(bindings, ShortcutPlatform::linuxDesktop);
    EXPECT_FALSE(item(sections, "kanban.back")->isEnabled);
    EXPECT_TRUE(item(sections, "kanban.focusSearchField")->isEnabled);
}

TEST(ShortcutGuide, SharedIdKeepsFirstLabelAnyEnabledAndDistinctChords)
{
    // Each binding has its own id but the same metadata id, shared, which is what the guide merges
    // by.
    auto make = [](const QString& label, int key, bool enabled) {
        WorkspaceShortcutBinding b;
        b.id = label;
        b.activators = controlOrMetaActivators(key);
        b.isEnabled = [enabled] { return enabled; };
        b.guideMetadata = WorkspaceShortcutGuideMetadata{"shared", "S", label};
        return b;
    };
    WorkspaceShortcutBinding hidden;  // no metadata: dispatched, never shown
    hidden.activators = controlOrMetaActivators(Qt::Key_H);
    // Has neither activators nor an enabled test: its row stays, without chords, and counts as
    // enabled.
    WorkspaceShortcutBinding noKeys;
    noKeys.guideMetadata = WorkspaceShortcutGuideMetadata{"nokeys", "S", "No keys"};
    const auto sections = buildShortcutGuideSections(
        {make("first", Qt::Key_A, false), hidden, make("second", Qt::Key_A, true), make("third", Qt::Key_B, false),
         noKeys},
        ShortcutPlatform::linuxDesktop);
    // Five bindings give two rows. The three shared ones merge: false, true, false makes the row
    // enabled, the first label wins, and Control+A, Control+A, Control+B leave two chords because
    // the repeat is dropped.
    ASSERT_EQ(sections.size(), 1);
    ASSERT_EQ(sections[0].items.size(), 2);
    const auto& shared = sections[0].items[0];
    EXPECT_EQ(shared.label, "first");
    EXPECT_TRUE(shared.isEnabled);
    ASSERT_EQ(shared.chords.size(), 2);
    EXPECT_EQ(shared.chords[1].tokens, (QStringList{"Ctrl", "B"}));
    EXPECT_TRUE(sections[0].items[1].chords.isEmpty());
    EXPECT_TRUE(sections[0].items[1].isEnabled);
}

TEST(ShortcutGuide, ColumnsFollowWidthAndWeight)
{
    struct Count {
        int sections;
        double width;
        int columns;
    };
    // The limits are inclusive: 980 gives four sections three columns and 979.5 gives two; 700
    // gives two sections two columns and 699 gives one. Three sections stay at two columns even at
    // 1500, and no sections still give one column.
    for (const Count& c : {Count{1, 2000, 1}, Count{4, 980, 3}, Count{4, 979.5, 2}, Count{3, 1500, 2},
                           Count{2, 700, 2}, Count{2, 699, 1}, Count{0, 1200, 1}}) {
        EXPECT_EQ(shortcutGuideColumnCount(c.sections, c.width), c.columns) << c.sections << " at " << c.width;
    }

    const auto main = buildShortcutGuideSections(buildMainViewShortcutBindings(mainCallbacks(true, true)),
                                                 ShortcutPlatform::linuxDesktop);
    // The layouts agree with giving each section in turn to the column with the fewest rows. With
    // two columns, Search & Views has 7 and List & Filters 12, so Task (10) joins the first for
    // 17, and Prompt (9) then joins the second.
    EXPECT_EQ(titlesOfColumns(main, 1000), (QStringList{"Search & Views + Prompt", "List & Filters", "Task"}));
    EXPECT_EQ(titlesOfColumns(main, 800), (QStringList{"Search & Views + Task", "List & Filters + Prompt"}));
    EXPECT_EQ(titlesOfColumns(main, 600), (QStringList{"Search & Views + List & Filters + Task + Prompt"}));
    const auto kanban = buildShortcutGuideSections(buildKanbanViewShortcutBindings({}), ShortcutPlatform::linuxDesktop);
    EXPECT_EQ(titlesOfColumns(kanban, 700), (QStringList{"Board", "Filters & Projects"}));
}

TEST(ShortcutGuide, ThemeSurfaceStyleLaysTheTintedPrimaryOverTheSurfaces)
{
    AppThemeData light;
    light.brightness = Brightness::light;
    light.colorScheme.primary = QColor(255, 0, 0);
    light.colorScheme.surface = QColor(0, 0, 0);
    light.colorScheme.surfaceContainerHighest = QColor(255, 255, 255);
    light.colorScheme.onSurface = QColor(10, 10, 10);
    light.colorScheme.onBackground = QColor(0, 0, 255);
    // surfaceContainerHigh, outlineVariant, onSurfaceVariant and shadow missing: fallbacks.
    const auto style = WorkspaceShortcutGuideStyle::forThemeSurface(light);
    EXPECT_EQ(style.labelColor, QColor(10, 10, 10));
    EXPECT_EQ(style.mutedColor, QColor(10, 10, 10));
    // The mix runs per channel: 255 x 0.93 = 237.15 gives 237 for green and blue, and 255 x 0.0385
    // = 9.8 gives 10 for the red of the bottom colour.
    EXPECT_EQ(style.keycapTopColor, QColor(255, 237, 237));    // 7 % red over white
    EXPECT_EQ(style.keycapBottomColor, QColor(10, 0, 0));      // 3.85 % red over the surface
    EXPECT_EQ(style.keycapBorderColor, QColor(31, 0, 224));    // 12 % red over on-background
    // With no shadow colour in the scheme black is used; brightness sets the alpha, 26 for light
    // and 56 for dark.
    EXPECT_EQ(style.keycapShadowColor, QColor(0, 0, 0, 26));

    // Only brightness and shadow differ from the light data, so the stronger tint comes from the
    // brightness: 255 x 0.88 = 224.4 gives 224.
    AppThemeData dark = light;
    dark.brightness = Brightness::dark;
    dark.colorScheme.shadow = QColor(0, 0, 20);
    const auto darkStyle = WorkspaceShortcutGuideStyle::forThemeSurface(dark);
    EXPECT_EQ(darkStyle.keycapTopColor, QColor(255, 224, 224));  // 12 % red over white
    EXPECT_EQ(darkStyle.keycapShadowColor, QColor(0, 0, 20, 56));
}
