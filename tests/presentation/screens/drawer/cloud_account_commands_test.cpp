// The drawer's cloud commands over a real library and a real storage scope
// pointed at the test peer: the legal check before "Sync now" and the
// account deletion (the acceptance page, the agreement sent, refusals and
// failures), and the deletion flow through its two dialogs, its request,
// the sign-out and the access recheck.
#include "application/services/local_legal_acceptance_controller.h"
#include "application/sync_orchestration/legal_cloud_access_controller.h"
#include "infrastructure/network/sync_access_token_provider.h"
#include "presentation/screens/legal/legal_documents_screen_state.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_dialogs.h"
#include "support/workspace_screen_fixture.h"

#include <QtCore/QDir>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Runs the drawer's sync and deletion commands without loading a view, and checks what they leave
// in the toast, the dialogs, the session, the local records and the peer. A command that stops for
// an answer is started and kept, the test then answers on the legal page or in a dialog, and only
// afterwards awaits it; awaiting first would leave nobody to answer. Peer faults are scripted
// before the command that meets them, and toast lifetimes and late answers pass by advancing the
// timers.
const QString kEmail = QStringLiteral("ada@example.com");
const QString kStatusPath = QStringLiteral("/api/v1/legal/status");
const QString kAcceptancePath = QStringLiteral("/api/v1/legal/acceptance");
const QString kDeletionPath = QStringLiteral("/api/v1/account/deletion-requests");
const QString kNotConfigured = QStringLiteral("Sync is not configured or authenticated.");
// The first run of an empty library adopts the account's empty cloud.
const QString kUpToDate = QStringLiteral("You're up to date.");
const QString kSyncDenied = QStringLiteral("Legal terms must be accepted before syncing.");

class CloudAccountCommands : public CloudWorkspaceScreenTest {
protected:
    LegalDocumentsScreenState& legalPage() { return *state->legalDocuments(); }

    // Hides the base class's signIn, hence the qualified call. This account has its agreement in
    // place, so commands go on without the acceptance page.
    void signIn() { CloudWorkspaceScreenTest::signIn(kEmail); }
    // An account that has not agreed to the current documents yet.
    void signInWithoutAcceptance()
    {
        // The order matters: the peer has a verification code only once the account is registered,
        // and the login follows the confirmation. No agreement is passed along, so the first cloud
        // command opens the acceptance page.
        const QString password = QString::fromLatin1(kPassword);
        await(session().registerAccount(kEmail, password));
        await(session().confirmEmailVerification(kEmail, peer.verificationCode(kEmail)));
        await(session().login(kEmail, password));
    }
    // Being shown is not enough: the page must also be asking for an agreement.
    bool acceptancePageShown() { return legalPage().shown() && legalPage().acceptanceMode(); }
    bool dialogShown(const QString& key)
    {
        // There is no current dialog before the first one opens and between two of them, so null
        // simply means not shown yet.
        WorkspaceDialogRequest* shown = state->dialogs()->current();
        return shown && shown->dialogKey() == key;
    }
    // Waits for the dialog by key before pressing, because the command opens it only after its own
    // checks. The number is the button's position: in the intro dialog 0 cancels, 1 backs up and 2
    // continues; in the final one 0 cancels and 1 confirms.
    void press(const QString& dialogKey, int button)
    {
        ASSERT_TRUE(processEventsUntil([&] { return dialogShown(dialogKey); })) << qPrintable(dialogKey);
        state->dialogs()->current()->pressButton(button);
    }
};

TEST_F(CloudAccountCommands, SyncNowAsksTheServerEveryTimeAndRunsOnlyWhenAllowed)
{
    // Signed out: nothing to ask, the sync itself says why it did nothing.
    await(state->drawer()->syncNowFromUserAction());
    EXPECT_EQ(toastText(), kNotConfigured);
    EXPECT_TRUE(peer.requests().isEmpty());

    signIn();
    // A day-long allowed answer does not spare the check a person's action makes.
    ASSERT_EQ(await(storage->legalCloudAccessController().checkCloudAccess()).disposition,
              LegalCloudAccessDisposition::allowed);
    // Taken after the direct check above, so that its request is not counted. If the count is 1
    // here it must be 3 after the two runs; reusing the allowed answer would leave it at 1.
    const int before = requestsTo(kStatusPath);
    for (int run = 0; run < 2; ++run) {
        // Both runs end with the same message, so without clearing, the second could pass on the
        // toast of the first.
        toasts.clear();
        await(state->drawer()->syncNowFromUserAction());
        EXPECT_EQ(toastText(), kUpToDate);
    }
    EXPECT_EQ(requestsTo(kStatusPath), before + 2);
    EXPECT_FALSE(legalPage().shown());

    // The legal status cannot be read: the cloud is said to be unreachable,
    // the server's own trouble apart from the rest; the sync does not run.
    struct Case {
        const char* name;
        PeerFault fault;
        QString message;
    };
    // Only the 503 gets the message about the server; the other two share the connection message.
    // The cut answer would say accepted, but just its first five bytes arrive, which is no
    // complete JSON and must not count as a yes.
    const Case cases[] = {
        {"server error", {.status = 503, .body = R"({"error":"backend_unavailable"})"},
         QStringLiteral("Our server is unavailable right now. Please try again in a few minutes.")},
        {"cut mid-body", {.status = 200, .body = R"({"termsVersion":"2026-01-01","accepted":true})", .cutAfterBodyBytes = 5},
         QStringLiteral("Account actions are unavailable right now. Check your connection and try again.")},
        {"refused token", {.status = 401, .body = R"({"error":"invalid_access_token"})"},
         QStringLiteral("Account actions are unavailable right now. Check your connection and try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.scriptFault("GET", kStatusPath, c.fault);
        await(state->drawer()->syncNowFromUserAction());
        EXPECT_EQ(toastText(), c.message);
        EXPECT_EQ(toastTone(), int(AppToastTone::Error));
        EXPECT_FALSE(legalPage().shown()) << "nobody is asked to agree when the server cannot be asked";
    }
}

// Three attempts by one account, each building on what the last one left: no record, then a
// pending record, then a sent one. Their order cannot be changed.
TEST_F(CloudAccountCommands, TermsToAcceptShowTheAcceptancePageAndTheAgreementIsSentBeforeTheSync)
{
    signInWithoutAcceptance();
    LocalLegalAcceptanceController& records = app->localLegalAcceptanceController();
    // The same payload is the key for every record lookup below, so all of them ask about the same
    // document versions.
    const LegalAcceptancePayload current = session().currentLegalAcceptancePayload();

    // Closed without agreeing: the denial toast, nothing recorded or sent, no sync.
    auto declined = state->drawer()->syncNowFromUserAction();
    ASSERT_TRUE(processEventsUntil([&] { return acceptancePageShown(); }));
    EXPECT_EQ(legalPage().currentDocumentTab(), LegalDocumentTab::terms);
    // Closing the page is the answer no, and it lets the waiting command finish.
    legalPage().close();
    await(std::move(declined));
    EXPECT_EQ(toastText(), kSyncDenied);
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
    EXPECT_FALSE(records.currentRecord(current));
    EXPECT_EQ(requestsTo(kAcceptancePath), 0);

    // Agreed, but the server cannot take it now: the record stays pending here.
    peer.scriptFault("POST", kAcceptancePath, {.status = 503, .body = R"({"error":"backend_unavailable"})"});
    auto unsaved = state->drawer()->syncNowFromUserAction();
    ASSERT_TRUE(processEventsUntil([&] { return acceptancePageShown(); }));
    // The agreement is ticked before it is accepted, as two separate steps on the page.
    legalPage().setAgreed(true);
    legalPage().accept();
    await(std::move(unsaved));
    EXPECT_EQ(toastText(),
              QStringLiteral("Your agreement could not be saved right now. Check your connection and try again."));
    // Asserted, not just expected, because the next lines dereference the record.
    ASSERT_TRUE(records.currentRecord(current));
    EXPECT_EQ(records.currentRecord(current)->syncStatus, LocalLegalAcceptanceSyncStatus::pending);
    EXPECT_EQ(records.currentRecord(current)->source, QStringLiteral("workspaceLegalGate"));
    // The failed request must leave no trace at the peer: only the local record knows of the
    // agreement.
    EXPECT_FALSE(peer.account(kEmail)->acceptedTermsVersion);

    // Next time the pending agreement is sent by the check itself: no page, and the sync runs.
    await(state->drawer()->syncNowFromUserAction());
    EXPECT_FALSE(legalPage().shown());
    EXPECT_EQ(toastText(), kUpToDate);
    // The single scripted 503 is used up, so this time the peer takes the agreement and stores the
    // version.
    EXPECT_EQ(peer.account(kEmail)->acceptedTermsVersion, QString::fromLatin1(LegalDocumentCatalog::kTermsVersion));
    EXPECT_EQ(records.currentRecord(current)->syncStatus, LocalLegalAcceptanceSyncStatus::sent);
}

// The undisturbed path: one command shows the page, sends the agreement once and then syncs, with
// no second press of the button.
TEST_F(CloudAccountCommands, AnAgreementGivenAtTheGateIsSentAndTheActionGoesOn)
{
    signInWithoutAcceptance();
    auto running = state->drawer()->syncNowFromUserAction();
    ASSERT_TRUE(processEventsUntil([&] { return acceptancePageShown(); }));
    legalPage().setAgreed(true);
    legalPage().accept();
    await(std::move(running));
    EXPECT_EQ(requestsTo(kAcceptancePath), 1);
    EXPECT_EQ(peer.account(kEmail)->acceptedTermsVersion, QString::fromLatin1(LegalDocumentCatalog::kTermsVersion));
    EXPECT_EQ(toastText(), kUpToDate);
    const auto record =
        app->localLegalAcceptanceController().currentRecord(session().currentLegalAcceptancePayload());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->syncStatus, LocalLegalAcceptanceSyncStatus::sent);
}

TEST_F(CloudAccountCommands, AccountDeletionRequestsSignsOutAndRechecksAccess)
{
    signIn();
    // The first token a sync asks for binds the library to this account.
    ASSERT_TRUE(await(storage->syncAccessTokenProvider().getAccessToken()));
    LibraryAccessController& access = storage->libraryAccessController();
    // The binding is waited for because the locked state checked at the end is that of a library
    // which belongs to an account.
    ASSERT_TRUE(processEventsUntil([&] { return access.state().status == LibraryAccessStatus::boundAvailable; }));

    // Kept without awaiting, since the command cannot finish until both dialogs are answered.
    auto running = state->drawer()->requestAccountDeletionFromDrawer();
    press(QStringLiteral("accountDeletionIntroDialog"), 2);         // Continue
    press(QStringLiteral("accountDeletionFinalDialog"), 1);         // Confirm Deletion Request
    await(std::move(running));

    EXPECT_EQ(peer.account(kEmail)->deletionRequestIds.size(), 1u);
    // Both the running session and the status are checked, and the secret store below, so that a
    // restart could not bring the session back.
    EXPECT_FALSE(session().hasRuntimeSession());
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_TRUE(secretStore.values.empty()) << "the stored session is gone too";
    // Rechecked before the toast: the library now waits for its account to sign in again.
    EXPECT_EQ(access.state().status, LibraryAccessStatus::lockedSignedOut);
    EXPECT_EQ(toastText(),
              QStringLiteral("Account deletion requested. Sync access is disabled while the request is pending."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Success));
    // Longer than the usual five seconds.
    timers.advance(6500);
    EXPECT_TRUE(toasts.hasToast());
    // This makes 7100 ms in all, so the toast has to end after 6500 ms and no later than 7100 ms.
    timers.advance(600);
    EXPECT_FALSE(toasts.hasToast());

    // Signed out now: the entry says so and asks nothing.
    await(state->drawer()->requestAccountDeletionFromDrawer());
    EXPECT_EQ(toastText(), QStringLiteral("Log in before requesting account deletion."));
    // The signed-out check comes before the intro dialog, so nothing is left open to answer.
    EXPECT_EQ(state->dialogs()->current(), nullptr);
}

// Here the screen state is destroyed by the sign-out itself, in the middle of the command. What
// the command does after that, the toast included, must not depend on the state.
TEST_F(CloudAccountCommands, TheDeletionToastIsShownEvenWhenTheLockedLibraryTakesTheWorkspaceDown)
{
    signIn();
    ASSERT_TRUE(await(storage->syncAccessTokenProvider().getAccessToken()));
    LibraryAccessController& access = storage->libraryAccessController();
    ASSERT_TRUE(processEventsUntil([&] { return access.state().status == LibraryAccessStatus::boundAvailable; }));
    // As the shell does: a locked library replaces the workspace.
    QObject::connect(&access, &LibraryAccessController::changed, [&] {
        // The signal can come again after the reset, so the pointer is tested before it is used.
        if (state && access.state().status == LibraryAccessStatus::lockedSignedOut) {
            state.reset();
        }
    });

    auto running = state->drawer()->requestAccountDeletionFromDrawer();
    press(QStringLiteral("accountDeletionIntroDialog"), 2);
    press(QStringLiteral("accountDeletionFinalDialog"), 1);
    await(std::move(running));

    // Proves that the handler really ran; otherwise the toast checks would only repeat the plain
    // deletion test.
    EXPECT_FALSE(state) << "the workspace went while the request finished";
    EXPECT_EQ(toastText(),
              QStringLiteral("Account deletion requested. Sync access is disabled while the request is pending."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Success));
}

// A refusal must change nothing on this device: the sign-out belongs to an accepted request only.
// The toast takes the message from the answer's body and puts it after a fixed beginning; the
// error code is not shown.
TEST_F(CloudAccountCommands, ARefusedDeletionRequestKeepsTheSessionAndSaysWhy)
{
    signIn();
    peer.scriptFault("POST", kDeletionPath,
                     {.status = 409,
                      .body = R"({"error":"deletion_already_requested","message":"A deletion request is already pending."})"});
    auto running = state->drawer()->requestAccountDeletionFromDrawer();
    press(QStringLiteral("accountDeletionIntroDialog"), 2);
    press(QStringLiteral("accountDeletionFinalDialog"), 1);
    await(std::move(running));
    EXPECT_EQ(toastText(), QStringLiteral("Unable to request account deletion: A deletion request is already pending."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
    EXPECT_TRUE(session().hasRuntimeSession());
    EXPECT_EQ(session().status(), AuthSessionStatus::authenticated);
    // The scripted answer stands in for the peer's own handling, so no request is recorded on the
    // account.
    EXPECT_TRUE(peer.account(kEmail)->deletionRequestIds.empty());
}

TEST_F(CloudAccountCommands, DeletionStopsAtEveryNoAndBackUpFirstOnlyBacksUp)
{
    signIn();
    struct Case {
        const char* name;
        // Otherwise the number of the button to press; 2 is the one that leads on to the final
        // dialog.
        int introButton;  // -1: dismissed
        int finalButton;  // -1: not reached, -2: dismissed
    };
    const Case cases[] = {
        {"intro cancelled", 0, -1},
        {"intro dismissed", -1, -1},
        {"final cancelled", 2, 0},
        {"final dismissed", 2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        auto running = state->drawer()->requestAccountDeletionFromDrawer();
        ASSERT_TRUE(processEventsUntil([&] { return dialogShown(QStringLiteral("accountDeletionIntroDialog")); }));
        // Dismissing a dialog is a different way out from pressing its cancel button, and both
        // must end the command.
        if (c.introButton < 0) {
            state->dialogs()->dismissCurrent();
        } else {
            state->dialogs()->current()->pressButton(c.introButton);
        }
        // Compared with -1 exactly, because -2 also expects the final dialog. For "final
        // dismissed" the intro gets button 2, the final dialog is waited for, and then it is
        // dismissed.
        if (c.finalButton != -1) {
            ASSERT_TRUE(processEventsUntil([&] { return dialogShown(QStringLiteral("accountDeletionFinalDialog")); }));
            if (c.finalButton == -2) {
                state->dialogs()->dismissCurrent();
            } else {
                state->dialogs()->current()->pressButton(c.finalButton);
            }
        }
        await(std::move(running));
        EXPECT_EQ(state->dialogs()->current(), nullptr);
        // Someone who said no gets no message, neither a success nor an error.
        EXPECT_FALSE(toasts.hasToast());
    }

    // "Back up first" writes a backup and requests nothing.
    const QString backups = dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(backups));
    // Set before the command starts, so the backup gets its folder without a real chooser. The
    // path is captured by copy, which keeps the chooser independent of this local variable.
    AppStorageManager::setDefaultFolderChooser(
        [backups](QString, std::optional<QString>) { return answerPath(backups); });
    auto backingUp = state->drawer()->requestAccountDeletionFromDrawer();
    press(QStringLiteral("accountDeletionIntroDialog"), 1);
    await(std::move(backingUp));
    // Exactly one archive: the folder is new, so the file can only come from this command.
    EXPECT_EQ(QDir(backups).entryList({QStringLiteral("*.zip")}).size(), 1);
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Created "))) << qPrintable(toastText());
    EXPECT_EQ(state->dialogs()->current(), nullptr);

    // Covers the whole test: the four stopped runs and the backup together sent no deletion
    // request.
    EXPECT_EQ(requestsTo(kDeletionPath), 0);
    EXPECT_TRUE(session().hasRuntimeSession());
}

// The terms are checked before the intro dialog, by the same page as for a sync but with a denial
// text that names the deletion. Closing the page therefore ends the command with no dialog opened
// and no request sent.
TEST_F(CloudAccountCommands, DeletionAsksForTheTermsFirstWithItsOwnDenial)
{
    signInWithoutAcceptance();
    auto running = state->drawer()->requestAccountDeletionFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return acceptancePageShown(); }));
    legalPage().close();
    await(std::move(running));
    EXPECT_EQ(toastText(), QStringLiteral("Legal terms must be accepted before requesting account deletion."));
    EXPECT_EQ(state->dialogs()->current(), nullptr);
    EXPECT_EQ(requestsTo(kDeletionPath), 0);
}

TEST_F(CloudAccountCommands, ADeletionOutlivingTheScreenStillSignsOutAndSaysSo)
{
    signIn();
    // A late answer: the workspace goes while the request is under way.
    peer.scriptFault("POST", kDeletionPath,
                     {.status = 202,
                      .body = R"({"status":"pending","requestId":"deletion-1","requestedAt":"2026-12-15T10:00:00Z",)"
                              R"("dueAt":"2027-01-14T10:00:00Z"})",
                      .lateMs = 1000});
    auto running = state->drawer()->requestAccountDeletionFromDrawer();
    press(QStringLiteral("accountDeletionIntroDialog"), 2);
    press(QStringLiteral("accountDeletionFinalDialog"), 1);
    // The screen may go only once the request has reached the peer; disposing earlier would test a
    // deletion that was never asked for.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kDeletionPath) == 1; }));
    // Disposed but not destroyed, unlike the reset in the locked library test: the object remains
    // while its command is still waiting.
    state->dispose();
    // Matches the answer's delay of 1000 ms, so the reply arrives only after the screen has been
    // disposed.
    timers.advance(1000);
    await(std::move(running));
    EXPECT_FALSE(session().hasRuntimeSession()) << "the request was made: this device signs out";
    // The toasts outlive the screen: whatever shows next tells the person it worked.
    EXPECT_EQ(toastText(),
              QStringLiteral("Account deletion requested. Sync access is disabled while the request is pending."));
}

}  // namespace
