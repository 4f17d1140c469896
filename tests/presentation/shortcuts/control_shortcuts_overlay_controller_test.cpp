/*
 * Plays scripted sequences of key events against the overlay controller and checks after each step
 * whether the guide is showing. Small helpers build the steps, and run() turns each one into Qt
 * key events or a clock movement and compares the controller's value with the expected one.
 * Earlier taps influence later steps within a run, so the order of steps is what is tested. Each
 * run starts with a fresh clock and controller.
 */
#include "presentation/shortcuts/control_shortcuts_overlay_controller.h"
#include "support/fake_time.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

using namespace corvane;
using corvane::testing::ManualClock;

namespace {

// X key codes and keysyms of the two Control keys.
constexpr quint32 leftCode = 37, rightCode = 105;
// Qt reports both Control keys as Key_Control, so the native codes are what tells left from right.
constexpr quint32 leftSym = 0xffe3, rightSym = 0xffe4;

// One scripted action plus the visibility expected once it has been carried out.
struct Step {
    enum Kind { down, up, repeat, other, wait, inactive } kind;
    qint64 ms = 0;          // for wait
    bool right = false;     // which Control key
    bool visibleAfter = false;
};

// The helpers take visible before right, while the struct stores right first: down(true, false) is
// a left press that shows the guide.
Step down(bool visible = false, bool right = false) { return {Step::down, 0, right, visible}; }
Step up(bool visible = false, bool right = false) { return {Step::up, 0, right, visible}; }
Step wait(qint64 ms, bool visible = false) { return {Step::wait, ms, false, visible}; }
Step other(bool visible = false) { return {Step::other, 0, false, visible}; }
Step repeat(bool visible) { return {Step::repeat, 0, false, visible}; }
Step inactive() { return {Step::inactive, 0, false, false}; }

void run(const char* name, const std::vector<Step>& steps)
{
    ManualClock clock;
    ControlShortcutsOverlayController controller(clock);
    int index = 0;
    for (const Step& step : steps) {
        const bool right = step.right;
        const quint32 code = right ? rightCode : leftCode;
        const quint32 sym = right ? rightSym : leftSym;
        switch (step.kind) {
        case Step::down:
            controller.handleKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, code, sym, 0),
                                      true);
            break;
        case Step::up:
            controller.handleKeyEvent(QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, code, sym, 0),
                                      true);
            break;
        case Step::repeat:
            // Qt sends an auto-repeated release and press while a key is held.
            controller.handleKeyEvent(
                QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, code, sym, 0, {}, true), true);
            controller.handleKeyEvent(
                QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, code, sym, 0, {}, true), true);
            break;
        case Step::other:
            controller.handleKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier), true);
            controller.handleKeyEvent(QKeyEvent(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier), true);
            break;
        case Step::wait:
            clock.advanceMs(step.ms);
            break;
        case Step::inactive:
            // False as the second argument marks the route as inactive; the other kinds of step
            // pass true.
            controller.handleKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier), false);
            break;
        }
        EXPECT_EQ(controller.value(), step.visibleAfter) << name << ", after step " << index;
        ++index;
    }
}

}  // namespace

TEST(ControlShortcutsOverlayController, DoubleTapAndHoldShowsTheGuideUntilRelease)
{
    run("quick double tap", {down(), wait(150), up(), wait(200), down(true), wait(2000, true), repeat(true), up()});
    // A press held for 220 ms and a pause of 320 ms still count, while 300 ms and 400 ms in the
    // next two runs are too long.
    run("limits count", {down(), wait(220), up(), wait(320), down(true), up()});
    run("first press too long", {down(), wait(300), up(), down(), up()});
    // The press that comes too late is not wasted: it serves as the first tap of a new pair, which
    // the next press completes.
    run("pause too long, then a new double tap",
        {down(), wait(100), up(), wait(400), down(), wait(100), up(), wait(100), down(true), up()});
    run("interrupted by another key", {down(), other(), wait(50), up(), down(), up()});
    run("other shortcuts work while shown", {down(), up(), down(true), other(true), up()});
    run("a third quick tap does not show it again", {down(), up(), down(true), wait(50, true), up(), wait(50), down()});
    // Pressing the second Control key while the first is held is no second tap. The guide also
    // stays until both are up: releasing the right key keeps it, releasing the left one hides it.
    run("left and right count as one press",
        {down(false, false), down(false, true), wait(10), up(false, false), up(false, true), wait(100),
         down(true, true), down(true, false), up(true, true), up(false, false)});
}

TEST(ControlShortcutsOverlayController, AnInactiveRouteHidesAndForgetsTheTap)
{
    run("inactive while shown", {down(), up(), down(true), inactive()});
    // Without the inactive step the second press would show the guide, so staying hidden proves
    // that the first tap was dropped.
    run("inactive between taps", {down(), up(), inactive(), down(), up()});

    ManualClock clock;
    ControlShortcutsOverlayController controller(clock);
    QSignalSpy changes(&controller, &ControlShortcutsOverlayController::valueChanged);
    controller.reset();
    EXPECT_EQ(changes.count(), 0);  // listeners hear only real changes
}
