/*
 * Builds the shortcut binding tables from empty callbacks to check their size, ids and chords,
 * then sends key events through the composer overrides. The overrides carry the same "main." ids
 * as the main table, so uniqueness is required within a table and not across tables.
 */
#include "presentation/shortcuts/workspace_shortcut_tables.h"

#include <gtest/gtest.h>

#include <set>

using namespace corvane;

TEST(ShortcutTables, NoTwoBindingsOfATableShareAChordAndIdsCarryTheirPrefix)
{
    struct Table {
        const char* name;
        WorkspaceShortcutBindings bindings;
        QString prefix;
        size_t size;
    };
    const Table tables[] = {
        {"main", buildMainViewShortcutBindings({}), "main.", 38},
        {"composer", buildComposerOverrideShortcutBindings({}), "main.", 2},
        {"kanban", buildKanbanViewShortcutBindings({}), "kanban.", 10},
    };
    for (const Table& table : tables) {
        // The exact count makes a lost or extra binding fail here, so adding a shortcut means
        // changing the number in the table above.
        EXPECT_EQ(table.bindings.size(), table.size) << table.name;
        // Both sets start empty for each table. A chord is the trigger plus its four modifiers, so
        // the same key may recur with other modifiers.
        std::set<std::tuple<int, bool, bool, bool, bool>> chords;
        std::set<QString> ids;
        for (const WorkspaceShortcutBinding& binding : table.bindings) {
            EXPECT_TRUE(binding.id.startsWith(table.prefix)) << binding.id.toStdString();
            EXPECT_TRUE(ids.insert(binding.id).second) << binding.id.toStdString();
            for (const SingleKeyActivator& a : binding.activators) {
                EXPECT_TRUE(chords.insert({a.trigger, a.control, a.shift, a.alt, a.meta}).second)
                    << table.name << ": " << binding.id.toStdString();
            }
        }
    }
}

TEST(ShortcutTables, ComposerOverridesShareTheMainCallbacksAndStayOutOfTheGuide)
{
    QStringList log;
    bool taskEnabled = false;
    MainViewShortcutCallbacks callbacks;
    callbacks.isTaskShortcutEnabled = [&taskEnabled] { return taskEnabled; };
    callbacks.openMarkAllPromptsOrChangeStatusMenu = [&log] { log << "markAll"; };
    callbacks.openChangeStatusMenu = [&log] { log << "status"; };
    const auto overrides = buildComposerOverrideShortcutBindings(callbacks);
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_EQ(overrides[0].id, "main.openMarkAllPromptsOrChangeStatusMenu");
    EXPECT_EQ(overrides[1].id, "main.openChangeStatusMenu");
    for (const auto& binding : overrides) EXPECT_FALSE(binding.guideMetadata.has_value());

    // Control+K must reach the first override, and Meta+Shift+K the second.
    const QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    const QKeyEvent shiftK(QEvent::KeyPress, Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(handleWorkspaceShortcutBindings(k, overrides), KeyEventResult::ignored);  // Task predicate
    taskEnabled = true;
    EXPECT_EQ(handleWorkspaceShortcutBindings(k, overrides), KeyEventResult::handled);
    EXPECT_EQ(handleWorkspaceShortcutBindings(shiftK, overrides), KeyEventResult::handled);
    // The log is read only at the end: one "markAll" also proves that the ignored press ran no
    // callback.
    EXPECT_EQ(log, (QStringList{"markAll", "status"}));
}
