/*
 * Drives the status colour page state against a real controller whose store records each palette
 * it is asked to write. Previews change the controller's palette in memory at once, and a write
 * follows only when the interaction ends, the page closes or the state is disposed. Resets write
 * without a separate end call. Writes run detached, so the tests let events run before they count
 * them. The last two tests cover the static helpers for layout and texts.
 */
#include "presentation/status_colors/status_color_settings_state.h"

#include "application/services/status_color_settings_controller.h"
#include "core/dialog_status.h"
#include "presentation/status_colors/status_color_choice_model.h"
#include "status_color_test_store.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

using namespace corvane;
using corvane::testing::processEventsUntil;

namespace {

const QString done = QStringLiteral("DONE");
const QString open = QStringLiteral("OPEN");

class StatusColorSettingsStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The restore has to finish before the page opens, so that each test starts from the
        // settled palette. With a fresh temporary directory that palette is the defaults.
        ASSERT_TRUE(processEventsUntil([&] { return controller.isRestored(); }));
        state.open();
    }

    // The colour the selected status holds in memory.
    quint32 selectedColor() const { return controller.palette().accentHexOf(state.selectedStatus()); }
    // Lets the detached writes run.
    void settle() { QCoreApplication::processEvents(); }

    // Declaration order matters: each object is built from the one before it, and destruction runs
    // in reverse, so the state goes before the controller and the controller before its store.
    QTemporaryDir dir;
    PreferencesStore preferences{dir.filePath(QStringLiteral("preferences.json"))};
    corvane::testing::RecordingStatusColorStore store{preferences};
    StatusColorSettingsController controller{store};
    StatusColorSettingsState state{&controller};
};

}  // namespace

TEST_F(StatusColorSettingsStateTest, OpensOnDoneWithItsDefaultColour)
{
    EXPECT_TRUE(state.shown());
    EXPECT_EQ(state.selectedStatus(), done);
    EXPECT_EQ(state.selectedLabel(), QStringLiteral("Done"));
    EXPECT_EQ(state.selectedDescription(), QStringLiteral("Choose whatever color feels complete in your workflow."));
    EXPECT_EQ(state.selectedHexCode(), QStringLiteral("#167A45"));
    EXPECT_TRUE(state.selectedUsesDefault());
    EXPECT_FALSE(state.hasCustomColors());

    // The selection is the page's own: each opening starts on DONE again.
    state.selectStatus(open);
    state.close();
    state.open();
    EXPECT_EQ(state.selectedStatus(), done);
    // A status outside the known set is ignored and the selection stays where it was.
    state.selectStatus(QStringLiteral("IN_REVIEW"));
    EXPECT_EQ(state.selectedStatus(), done);
}

TEST_F(StatusColorSettingsStateTest, ADragPreviewsInMemoryAndWritesOnceWhenItEnds)
{
    // The spy is created after the fixture has opened the page, so it counts the three previews
    // alone.
    QSignalSpy changes(&state, &StatusColorSettingsState::changed);
    for (const double v : {0.9, 0.6, 0.3}) {
        state.previewColor(HsvColor{210, 0.5, v, 1});
    }
    // Events run before the check for no writes; otherwise a write that was merely queued would go
    // unnoticed.
    settle();
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(store.writes.empty());
    EXPECT_EQ(selectedColor(), (HsvColor{210, 0.5, 0.3, 1}.toArgb()));
    EXPECT_TRUE(state.hasCustomColors());
    EXPECT_FALSE(state.selectedUsesDefault());

    state.endInteraction();
    settle();
    ASSERT_EQ(store.writes.size(), 1u);
    // A write carries the whole palette, not just the colour that was dragged.
    EXPECT_EQ(store.writes.back(), controller.palette());
    // The picker reads the stored colour back, after 8-bit rounding.
    EXPECT_EQ(state.selectedHsv().toArgb(), selectedColor());
}

TEST_F(StatusColorSettingsStateTest, ClosingOrGoingAwayMidDragWritesTheLastColour)
{
    // Closing with nothing pending writes nothing.
    state.close();
    settle();
    EXPECT_TRUE(store.writes.empty());

    state.open();
    state.previewColor(HsvColor{30, 1, 1, 1});
    state.close();
    settle();
    ASSERT_EQ(store.writes.size(), 1u);
    // Hue 30 at full saturation and value puts green at 127.5, which rounds to 0x80.
    EXPECT_EQ(store.writes.back().accentHexOf(done), 0xFFFF8000u);

    // The workspace going away in the middle of a drag does the same.
    state.open();
    state.previewColor(HsvColor{200, 1, 1, 1});
    state.dispose();
    settle();
    ASSERT_EQ(store.writes.size(), 2u);
    EXPECT_EQ(store.writes.back().accentHexOf(done), (HsvColor{200, 1, 1, 1}.toArgb()));
    // Nothing more reaches the controller afterwards.
    state.previewColor(HsvColor{100, 1, 1, 1});
    EXPECT_EQ(selectedColor(), (HsvColor{200, 1, 1, 1}.toArgb()));
}

TEST_F(StatusColorSettingsStateTest, DefaultAndResetAllRestoreAndWrite)
{
    // Two finished drags on different statuses leave two custom colours and two writes, the
    // baseline for the counts below.
    state.previewColor(HsvColor{30, 1, 1, 1});
    state.endInteraction();
    state.selectStatus(open);
    state.previewColor(HsvColor{50, 1, 1, 1});
    state.endInteraction();
    settle();
    ASSERT_EQ(store.writes.size(), 2u);

    // Only the selected status, OPEN, goes back to its default.
    state.resetSelectedStatus();
    settle();
    EXPECT_TRUE(state.selectedUsesDefault());
    EXPECT_EQ(state.selectedHexCode(), QStringLiteral("#2563EB"));
    EXPECT_TRUE(state.hasCustomColors());  // DONE is still custom
    ASSERT_EQ(store.writes.size(), 3u);

    state.resetAll();
    settle();
    EXPECT_FALSE(state.hasCustomColors());
    ASSERT_EQ(store.writes.size(), 4u);
    EXPECT_TRUE(store.writes.back().isDefault());
    // Nothing left to reset: no further write.
    state.resetAll();
    state.resetSelectedStatus();
    settle();
    EXPECT_EQ(store.writes.size(), 4u);
}

TEST_F(StatusColorSettingsStateTest, ChoicesChangeOnlyTheRowsThatChanged)
{
    StatusColorChoiceModel& model = *state.choices();
    // The tester watches the model for the rest of the test and aborts on a broken model contract,
    // such as an inconsistent index.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        const QModelIndex at = model.index(row);
        EXPECT_EQ(model.data(at, StatusColorChoiceModel::StatusRole).toString(), DialogStatus::canonicalOrder()[row]);
        // Row 3 is DONE in the canonical order, the status selected on opening.
        EXPECT_EQ(model.data(at, StatusColorChoiceModel::SelectedRole).toBool(), row == 3);
    }
    EXPECT_EQ(model.data(model.index(2), StatusColorChoiceModel::LabelRole).toString(), QStringLiteral("Executing"));

    QSignalSpy rows(&model, &QAbstractItemModel::dataChanged);
    state.previewColor(HsvColor{30, 1, 1, 1});
    // A preview must not reset the model or touch the other four rows: one signal, for the row
    // whose colour changed.
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.front().at(0).toModelIndex().row(), 3);
    const QModelIndex doneRow = model.index(3);
    EXPECT_FALSE(model.data(doneRow, StatusColorChoiceModel::UsesDefaultRole).toBool());
    EXPECT_EQ(model.data(doneRow, StatusColorChoiceModel::VisualRole).value<StatusColorVisual>().accent,
              QColor::fromRgba(0xFFFF8000));

    rows.clear();
    state.selectStatus(open);
    ASSERT_EQ(rows.count(), 2);  // DONE loses the selection, OPEN takes it
}

TEST(StatusColorSettingsLayout, PickerWidthAndPlacementFollowTheWorkbench)
{
    struct Case {
        double width;
        double picker;
        bool beside;
    };
    // The picker takes the full width up to a cap of 360. Placement switches exactly at 760: 759
    // still stacks, 760 goes beside.
    for (const Case c : {Case{300, 300, false}, Case{360, 360, false}, Case{668, 360, false}, Case{759, 360, false},
                         Case{760, 360, true}, Case{1200, 360, true}}) {
        EXPECT_EQ(StatusColorSettingsState::pickerWidth(c.width), c.picker) << c.width;
        EXPECT_EQ(StatusColorSettingsState::pickerBesideInspector(c.width), c.beside) << c.width;
    }
}

TEST(StatusColorSettingsTexts, DescriptionsAndColourCodes)
{
    // Matching is case-sensitive: lowercase "done" isn't a known status and gets the general text.
    const std::pair<const char*, const char*> descriptions[] = {
        {"DRAFT", "Use a quiet color for tasks that are still being shaped."},
        {"OPEN", "Best for ready-to-start work that still needs attention."},
        {"EXECUTING", "Usually used for tasks that are actively in flight."},
        {"DONE", "Choose whatever color feels complete in your workflow."},
        {"REJECTED", "Helpful for decisions, cancellations, or intentionally closed work."},
        {"done", "Customize how this status appears across the workspace."},
    };
    for (const auto& [status, text] : descriptions) {
        EXPECT_EQ(StatusColorSettingsState::statusDescription(QString::fromLatin1(status)), QString::fromLatin1(text));
    }
    // The code drops alpha, pads with zeros to six digits and uses capitals: 0xFF00000A gives
    // #00000A, and 0x12ABCDEF loses its leading 12.
    EXPECT_EQ(StatusColorSettingsState::hexCode(0xFF167A45), QStringLiteral("#167A45"));
    EXPECT_EQ(StatusColorSettingsState::hexCode(0xFF00000A), QStringLiteral("#00000A"));
    EXPECT_EQ(StatusColorSettingsState::hexCode(0x12ABCDEF), QStringLiteral("#ABCDEF"));
}
