// The binding sheet offscreen over a real storage scope against the test
// peer: a library bound to one account while another is signed in. What the
// sheet says, and what each of its safe actions does to the session, the
// binding and the sheet itself.
#include "presentation/screens/account/library_binding_resolution_sheet_state.h"

#include "application/sync_orchestration/account_fixture.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "core/utils/detached_task.h"
#include "infrastructure/repositories/sync/library_sync_binding_repository.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/app_toast_controller.h"
#include "support/view_test_helpers.h"

#include <QtCore/QDateTime>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

namespace corvane {
namespace {

using testing::LoadedView;
using testing::await;
using testing::processEventsUntil;

// Starts from a stored binding that names one account while the session belongs to another, then
// drives the sheet through its QML controls or directly through its state object. The fixture
// writes the binding, restores the controller and signs in before it builds the state and the view
// on top. An opened sheet is a detached coroutine whose end is reported through a shared flag.
// Effects arrive through the event loop, so the tests pump it until a condition holds and then
// compare four places: the sheet, the session, the toasts and the peer's request log.
const QString kBob = QStringLiteral("bob@example.com");

// Task and flag are taken by value, so they live in the coroutine frame for as long as the task
// runs. The flag is set after a normal end; an exception from the task would skip the assignment
// and leave it false.
QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    // A QCoro task can be moved but not copied, hence the move into the await.
    co_await std::move(task);
    *done = true;
}

class LibraryBindingResolutionSheetView : public testing::AccountFixture {
protected:
    // The order matters: the row is written before restore(), so the controller loads it, and the
    // sign-in as the second account then produces the mismatch that the tests start from.
    void SetUp() override
    {
        open();
        peer.addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
        adaAccountId = peer.account(QString::fromLatin1(kEmail))->accountId;
        bindTo(adaAccountId, QString::fromLatin1(kEmail));
        await(binding().restore());
        signIn(kBob);
        // A fatal failure here keeps the test body from running, so no test reports on a sheet
        // that was opened without a mismatch.
        ASSERT_EQ(binding().compatibilityForCurrentSession(), LibrarySyncCompatibility::mismatch);

        sheet = std::make_unique<LibraryBindingResolutionSheetState>(
            LibraryBindingResolutionSheetServices{.session = &session(), .binding = &binding(), .toasts = &toasts});
        // Both required properties have to be passed at creation. The position alias brings the
        // drawer's progress up to the root item, where openSheet() polls it.
        view = LoadedView::loadInline(R"(
import QtQuick
import Corvane.App
Item {
    id: root
    required property LibraryBindingResolutionSheetState sheet
    required property AppThemeState theme
    property alias position: drawer.position
    LibraryBindingResolutionSheet {
        id: drawer
        sheet: root.sheet
        theme: root.theme
    }
}
)",
                                      {{"sheet", QVariant::fromValue<QObject*>(sheet.get())},
                                       {"theme", QVariant::fromValue<QObject*>(&theme)}},
                                      {900, 760});
        // The helpers below dereference the view without checking it, so a view that failed to
        // load has to stop the test here.
        ASSERT_TRUE(view && view->root());
    }
    void TearDown() override
    {
        // The view goes first because its QML items were given raw pointers to the sheet state;
        // the state must outlive them.
        view.reset();
        sheet.reset();
    }

    LibrarySyncBindingController& binding() { return storage->librarySyncBindingController(); }
    // Writes straight to the repository and not through the controller. A controller that has
    // already restored learns of the new row when it reads again, which the recheck test depends
    // on. The fixed time is the one expected later in the facts text.
    void bindTo(const QString& accountId, const QString& email)
    {
        await(storage->librarySyncBindingRepository().upsertBinding(
            {.accountId = accountId, .boundAt = 1'700'000'000'000, .userEmail = email}));
    }

    // Opens the sheet and waits until it has fully risen; the returned flag
    // turns true when the sheet's opener completes.
    std::shared_ptr<bool> openSheet()
    {
        // Shared with the detached coroutine, which may still be running after the caller has
        // dropped its copy.
        auto closed = std::make_shared<bool>(false);
        runDetached(markDone(sheet->show(), closed));
        // A position of 1.0 means fully open. Waiting for it keeps later clicks from landing on a
        // drawer that is still moving.
        EXPECT_TRUE(processEventsUntil([&] { return view->root()->property("position").toDouble() >= 1.0; }));
        return closed;
    }
    QString text(const QString& key) const
    {
        QQuickItem* item = view->require(key);
        return item ? item->property("text").toString() : QString();
    }
    // A missing item counts as not shown, so this can be polled while waiting for something to
    // disappear.
    bool shows(const QString& key) const
    {
        QQuickItem* item = view->find(key);
        return item && item->isVisible();
    }
    void click(const QString& key) { view->click(view->require(key)); }

    QString adaAccountId;
    AppThemeState theme;
    AppToastController toasts{timers};
    std::unique_ptr<LibraryBindingResolutionSheetState> sheet;
    // Declared after the theme and the sheet state, so it would also be destroyed before them if
    // TearDown() had not already reset it.
    std::unique_ptr<LoadedView> view;
};

}  // namespace

TEST_F(LibraryBindingResolutionSheetView, AMismatchShowsBothAccountsAndSigningOutLeavesTheBindingAlone)
{
    openSheet();
    // The first visible text is the title; value(0) gives an empty string, not an out-of-range
    // access, when nothing is visible.
    EXPECT_EQ(testing::visibleTextsIn(view->require(QStringLiteral("syncAccountLibraryResolutionSheet"))).value(0),
              QStringLiteral("This local library is already bound to another sync account"));
    EXPECT_TRUE(text(QStringLiteral("syncAccountResolutionSummary")).startsWith("Sync is disabled for safety"));
    // The sheet shows local time, so the expected text is formatted at run time with the same
    // milliseconds and does not depend on the machine's time zone.
    const QString bound = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000).toString("yyyy-MM-dd HH:mm:ss.zzz");
    EXPECT_EQ(text(QStringLiteral("syncAccountResolutionFacts")),
              QStringList({"Binding status: account mismatch", "Bound email: ad***@e***.com", "Bound at: " + bound,
                           "Current session: authenticated", "Current session email: bo***@e***.com"})
                  .join('\n'));
    EXPECT_TRUE(shows(QStringLiteral("syncAccountResolutionSignOutButton")));
    EXPECT_TRUE(shows(QStringLiteral("syncAccountResolutionRecheckButton")));
    EXPECT_TRUE(shows(QStringLiteral("syncAccountResolutionContinueButton")));

    // Remembered so that the first request sent after the click can be picked out of the peer's
    // whole log.
    const qsizetype requestsBefore = peer.requests().size();
    click(QStringLiteral("syncAccountResolutionSignOutButton"));
    // Checked without pumping events in between: the action marks the sheet busy as part of the
    // click, and the other action is locked at once.
    EXPECT_TRUE(sheet->busy());
    EXPECT_FALSE(view->require(QStringLiteral("syncAccountResolutionRecheckButton"))->isEnabled());
    // The sign-out button disappears once there is no session left to end, so its absence marks
    // the end of the action.
    ASSERT_TRUE(processEventsUntil([&] { return !shows(QStringLiteral("syncAccountResolutionSignOutButton")); }));

    // Signed out on the server and here; the sheet stays and says so.
    EXPECT_EQ(peer.requests().mid(requestsBefore).value(0).path, QStringLiteral("/api/v1/auth/logout"));
    EXPECT_FALSE(session().hasRuntimeSession());
    EXPECT_TRUE(sheet->shown());
    EXPECT_EQ(sheet->title(), QStringLiteral("This device is signed out, but the library binding is unchanged"));
    EXPECT_TRUE(text(QStringLiteral("syncAccountResolutionFacts")).contains("Current session: signed out"));
    EXPECT_FALSE(text(QStringLiteral("syncAccountResolutionFacts")).contains("Current session email"));
    EXPECT_EQ(toasts.message(), QStringLiteral("Logged out."));
    EXPECT_EQ(toasts.tone(), AppToastTone::Success);
    EXPECT_TRUE(view->require(QStringLiteral("syncAccountResolutionRecheckButton"))->isEnabled());
    // Read from the repository and not from the controller, so this proves that the stored row
    // survived the sign-out.
    const std::optional<LibrarySyncBinding> row = await(storage->librarySyncBindingRepository().readBinding());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->accountId, adaAccountId);
}

TEST_F(LibraryBindingResolutionSheetView, RecheckReadsTheBindingAgainWhileTheSheetStaysOpen)
{
    openSheet();
    // The library was bound to the signed-in account meanwhile (another window, a repair).
    bindTo(session().accountId().value(), kBob);
    // The recheck may end inside the click's own event processing, so what it
    // shows while it runs is recorded as it happens.
    QStringList whileRechecking;
    bool continueDisabledWhileRechecking = false;
    QQuickItem* continueButton = view->require(QStringLiteral("syncAccountResolutionContinueButton"));
    // Samples the title and the button only while a recheck is running, so the states before and
    // after it cannot satisfy the checks below.
    const auto record = [&] {
        if (sheet->rechecking()) {
            whileRechecking << sheet->title();
            continueDisabledWhileRechecking = !continueButton->isEnabled();
        }
    };
    // Both signals are watched because the running flag and the displayed content are announced
    // separately. The slot captures locals by reference, which is why the connections are cut
    // before the test goes on.
    const QMetaObject::Connection onRunning =
        QObject::connect(sheet.get(), &LibraryBindingResolutionSheetState::runningChanged, record);
    const QMetaObject::Connection onChanged =
        QObject::connect(sheet.get(), &LibraryBindingResolutionSheetState::changed, record);
    click(QStringLiteral("syncAccountResolutionRecheckButton"));
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->busy(); }));
    QObject::disconnect(onRunning);
    QObject::disconnect(onChanged);
    // One recheck may be sampled more than once, so the title has to be among the recorded ones
    // and the list need not match exactly.
    EXPECT_TRUE(whileRechecking.contains(QStringLiteral("Checking this local library again"))) << qPrintable(
        whileRechecking.join(QLatin1Char('|')));
    EXPECT_TRUE(continueDisabledWhileRechecking);
    EXPECT_EQ(sheet->title(), QStringLiteral("This library and account are compatible now"));
    // The trailing line break pins the whole first line, so a longer status starting with the same
    // words would not pass.
    EXPECT_TRUE(text(QStringLiteral("syncAccountResolutionFacts")).startsWith("Binding status: bound and matching\n"));
    EXPECT_TRUE(sheet->shown());
    EXPECT_TRUE(session().hasRuntimeSession());
}

TEST_F(LibraryBindingResolutionSheetView, ContinueLocallyAndEscapeCloseTheSheetAndChangeNothing)
{
    // The second round reopens the same sheet state, so it also shows that closing with Escape
    // leaves the sheet ready to open again.
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Continue locally");
        const std::shared_ptr<bool> closed = openSheet();
        const qsizetype requestsBefore = peer.requests().size();
        if (byEscape) {
            // Keys reach only the active window.
            view->window().requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view->window()));
            QTest::keyClick(&view->window(), Qt::Key_Escape);
        } else {
            click(QStringLiteral("syncAccountResolutionContinueButton"));
        }
        // The opener's coroutine must finish, otherwise a caller awaiting show() would hang after
        // the user closed the sheet.
        EXPECT_TRUE(processEventsUntil([&] { return *closed; }));
        EXPECT_FALSE(sheet->shown());
        // Waited for separately, since the state already reports closed while the drawer may still
        // be on its way out.
        EXPECT_TRUE(processEventsUntil([&] { return !shows(QStringLiteral("syncAccountLibraryResolutionSheet")); }));
        // An unchanged request count shows that neither way of closing talks to the server.
        EXPECT_EQ(peer.requests().size(), requestsBefore);
        EXPECT_TRUE(session().hasRuntimeSession());
        EXPECT_EQ(binding().compatibilityForCurrentSession(), LibrarySyncCompatibility::mismatch);
    }
}

TEST_F(LibraryBindingResolutionSheetView, AFailedSignOutSaysWhyAndLeavesTheSheetUsable)
{
    openSheet();
    // Makes the next deletion in the secure store fail, so the sign-out breaks while removing a
    // stored value and its reason has to reach the toast.
    secrets.failNext(testing::InMemorySecureValueStore::Operation::deleteValue,
                     testing::secureStorageFailure(QStringLiteral("The keyring broke.")));
    click(QStringLiteral("syncAccountResolutionSignOutButton"));
    ASSERT_TRUE(processEventsUntil([&] { return toasts.hasToast(); }));
    EXPECT_EQ(toasts.tone(), AppToastTone::Error);
    EXPECT_TRUE(toasts.message().contains("The keyring broke."));
    // The busy state must be released on failure too, or the actions would stay locked and the
    // user could not try again.
    EXPECT_FALSE(sheet->busy());
    EXPECT_TRUE(sheet->shown());
    EXPECT_TRUE(view->require(QStringLiteral("syncAccountResolutionSignOutButton"))->isEnabled());
}

TEST_F(LibraryBindingResolutionSheetView, AnActionEndingAfterTheSheetClosedChangesNothing)
{
    openSheet();
    const std::shared_ptr<bool> done = std::make_shared<bool>(false);
    // Called directly and not through the button, which gives the test a task whose end it can
    // observe after the sheet is gone.
    runDetached(markDone(sheet->runSignOut(), done));
    ASSERT_TRUE(sheet->signingOut());
    sheet->close();
    // Closing drops the busy state immediately, even though the sign-out is still running
    // underneath.
    EXPECT_FALSE(sheet->busy());
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    // The sign-out itself went through; the closed sheet showed nothing for it.
    EXPECT_FALSE(session().hasRuntimeSession());
    EXPECT_FALSE(toasts.hasToast());
    EXPECT_FALSE(sheet->shown());
}

}  // namespace corvane
