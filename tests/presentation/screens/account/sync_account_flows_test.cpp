// The "Sync account" page's flows through a real storage scope against the
// test cloud peer: registering with the terms, verifying with the code the
// peer sent, signing in and out, resetting a password, refusals shown as
// error toasts, and a page closed while a request runs.
#include "presentation/screens/account/sync_account_flows_fixture.h"

#include "infrastructure/network/api_endpoints.h"

using namespace corvane;
using namespace corvane::testing;
using Form = SyncAccountScreenState::Form;

// Acts as the user through the page state and answers from the peer: fields are set, a form is
// submitted, and the event loop is pumped until the form or a toast changes. Submissions return
// before their request ends, so waits usually name both the expected result and the cleared busy
// flag. Codes are read from the peer instead of a mailbox, and the legal page stands between the
// form and the server wherever terms are needed. The toast controller is shared within a test, so
// an old toast has to be cleared or told apart before waiting for a new one.
TEST_F(SyncAccountFlows, RegisterWithTheTermsVerifySignInAndOut)
{
    open();
    openPage(SyncAccountInitialMode::registration);
    EXPECT_EQ(page->heroTitle(), QStringLiteral("Create your sync home"));
    EXPECT_TRUE(page->registering());

    // The spaces are deliberate: the account is later looked up by the bare address, so the page
    // has to trim before sending.
    page->setEmail(QStringLiteral("  grace@example.com "));
    page->setPassword(QStringLiteral("compiler 1952"));
    page->setDisplayName(QStringLiteral("Grace"));
    page->submitAuthForm();
    // The terms come first; nothing reaches the server before they are accepted.
    ASSERT_TRUE(processEventsUntil([&] { return legalPage.shown(); }));
    EXPECT_TRUE(legalPage.acceptanceMode());
    EXPECT_EQ(peer.account(QStringLiteral("grace@example.com")), nullptr);
    // Agreement is set before accept(), as with the checkbox and the button on the legal page.
    legalPage.setAgreed(true);
    legalPage.accept();

    // The form changes only after the server has answered the registration, so this wait covers
    // the whole round trip.
    ASSERT_TRUE(processEventsUntil([&] { return page->form() == Form::Verification; }));
    EXPECT_FALSE(page->submitting());
    EXPECT_EQ(page->pendingVerificationEmail(), QStringLiteral("grace@example.com"));
    // The password does not outlive the registration; the sign-in further down has to type it
    // again.
    EXPECT_TRUE(page->password().isEmpty());
    expectToast("Verification code sent.", AppToastTone::Success);
    EXPECT_TRUE(page->resendLocked());
    // The fake time stands still here, so the full minute can be compared exactly.
    EXPECT_EQ(page->resendButtonText(), QStringLiteral("Resend in 1:00"));
    ASSERT_NE(peer.account(QStringLiteral("grace@example.com")), nullptr);

    // A wrong code is the server's refusal; the form stays.
    page->setVerificationCode(QStringLiteral("000000") == peer.verificationCode(QStringLiteral("grace@example.com"))
                                  ? QStringLiteral("111111")
                                  : QStringLiteral("000000"));
    // The code above is chosen to be wrong in any case: if the peer happened to issue the first
    // candidate, the second is used.
    page->confirmVerificationForm();
    ASSERT_TRUE(processEventsUntil([&] { return !page->verifying(); }));
    EXPECT_EQ(page->form(), Form::Verification);
    EXPECT_EQ(toasts.tone(), AppToastTone::Error);

    page->setVerificationCode(peer.verificationCode(QStringLiteral("grace@example.com")));
    page->confirmVerificationForm();
    // Waits for the flag as well as the form, so the sign-in that follows does not start while the
    // confirmation is still winding up.
    ASSERT_TRUE(processEventsUntil([&] { return page->form() == Form::Auth && !page->verifying(); }));
    expectToast("Email verified. Log in to continue.", AppToastTone::Success);
    EXPECT_FALSE(page->registering());
    EXPECT_EQ(page->email(), QStringLiteral("grace@example.com"));
    // The resend wait belongs to the verification and ends with it, even though the fake minute
    // has not passed.
    EXPECT_FALSE(page->resendLocked());

    page->setPassword(QStringLiteral("compiler 1952"));
    page->submitAuthForm();
    ASSERT_TRUE(processEventsUntil([&] { return page->form() == Form::SessionActions && !page->submitting(); }));
    // The first sync adopts the account's empty cloud and binds the library.
    ASSERT_TRUE(processEventsUntil([&] { return toasts.message() == QStringLiteral("Sync complete."); }));
    // Asserted before the dereference below, which would be undefined on an empty optional.
    ASSERT_TRUE(page->lastPostAuthDisposition().has_value());
    // noOp is a success here: nothing had to be transferred between a new library and an empty
    // account, and the user still sees "Sync complete."
    EXPECT_EQ(*page->lastPostAuthDisposition(), SyncOrchestratorResultDisposition::noOp);
    expectToast("Sync complete.", AppToastTone::Success);
    EXPECT_EQ(page->heroTitle(), QStringLiteral("You are connected"));
    EXPECT_TRUE(page->password().isEmpty());
    const QStringList status = factTexts(page->statusFacts());
    EXPECT_TRUE(status.contains(QStringLiteral("Status: authenticated"))) << status.join(u'|').toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Email: grace@example.com"))) << status.join(u'|').toStdString();
    EXPECT_NE(page->deviceIdText(), QStringLiteral("Unavailable"));
    // Only the prefix is compared; the rest of the id is left open.
    EXPECT_TRUE(page->deviceIdText().startsWith(QStringLiteral("device-")));

    page->logoutFromButton();
    ASSERT_TRUE(processEventsUntil([&] { return page->form() == Form::Auth && !page->submitting(); }));
    expectToast("Logged out.", AppToastTone::Success);
    // Checked on the session itself, so the page cannot merely look signed out.
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_TRUE(factTexts(page->statusFacts()).contains(QStringLiteral("Status: signed out")));
}

TEST_F(SyncAccountFlows, RefusalsShowTheServersMessageAndKeepTheFields)
{
    open();
    peer.addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    openPage(SyncAccountInitialMode::login);

    page->setEmail(QString::fromLatin1(kEmail));
    page->setPassword(QStringLiteral("not the password"));
    page->submitAuthForm();
    // The toast alone is not enough: the page must also have finished submitting before its fields
    // are judged.
    ASSERT_TRUE(processEventsUntil([&] { return toasts.hasToast() && !page->submitting(); }));
    expectToast("Incorrect email or password.", AppToastTone::Error);
    EXPECT_EQ(page->form(), Form::Auth);
    EXPECT_EQ(page->email(), QString::fromLatin1(kEmail));
    // After a refused sign-in the password stays, so the user can correct it; a refused
    // registration of a known address empties it, as checked further down.
    EXPECT_EQ(page->password(), QStringLiteral("not the password"));
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);

    // Registering an address that exists goes back to signing in, password emptied.
    toasts.clear();
    // The address is still in the field from the first attempt. With the old toast cleared, the
    // next hasToast() can only mean the registration's answer.
    page->setRegistering(true);
    // At 20 characters this passes the page's own length check, so the refusal has to come from
    // the server.
    page->setPassword(QStringLiteral("long enough password"));
    page->submitAuthForm();
    // The terms are asked before the server sees the address, so even a registration that is bound
    // to fail goes through them.
    ASSERT_TRUE(processEventsUntil([&] { return legalPage.shown(); }));
    legalPage.setAgreed(true);
    legalPage.accept();
    ASSERT_TRUE(processEventsUntil([&] { return toasts.hasToast() && !page->submitting(); }));
    EXPECT_EQ(toasts.tone(), AppToastTone::Error);
    EXPECT_FALSE(page->registering());
    EXPECT_TRUE(page->password().isEmpty());
    EXPECT_EQ(page->form(), Form::Auth);
}

TEST_F(SyncAccountFlows, UnverifiedSignInOpensVerificationWithResendAvailable)
{
    open();
    // Registered through the session and not the page, so the account exists unverified, with its
    // terms accepted, before the page has been opened.
    await(session().registerAccount(QStringLiteral("lin@example.com"), QStringLiteral("password 123"), std::nullopt,
                                    session().currentLegalAcceptancePayload()));
    // Two minutes outlast the one-minute resend wait, so the registration's own code no longer
    // blocks the button when the page opens.
    clock.advanceMs(120'000);
    openPage(SyncAccountInitialMode::login);
    page->setEmail(QStringLiteral(" lin@example.com "));
    page->setPassword(QStringLiteral("password 123"));
    page->submitAuthForm();
    ASSERT_TRUE(processEventsUntil([&] { return page->form() == Form::Verification && !page->submitting(); }));
    EXPECT_EQ(page->pendingVerificationEmail(), QStringLiteral("lin@example.com"));
    EXPECT_FALSE(page->resendLocked());
    EXPECT_EQ(page->resendButtonText(), QStringLiteral("Resend code"));
    // The move to verification is still reported as a refused sign-in, hence the error tone.
    EXPECT_EQ(toasts.tone(), AppToastTone::Error);

    const QString firstCode = peer.verificationCode(QStringLiteral("lin@example.com"));
    page->resendVerificationForm();
    // The error toast from the sign-in is still up, so hasToast() alone would be true at once; the
    // tone tells the new toast from the old one.
    ASSERT_TRUE(processEventsUntil([&] { return !page->resending() && toasts.hasToast()
                                                && toasts.tone() == AppToastTone::Success; }));
    expectToast("Verification code sent.", AppToastTone::Success);
    EXPECT_EQ(page->resendButtonText(), QStringLiteral("Resend in 1:00"));

    // One second per tick on the fake clock, then the button is free again.
    timers.advance(1000);
    EXPECT_EQ(page->resendButtonText(), QStringLiteral("Resend in 0:59"));
    // 1 s has already passed, so after these 58 s the countdown stands at 60 - 59 = 1. The next
    // second ends it, and the label loses its time instead of showing 0:00.
    timers.advance(58'000);
    EXPECT_EQ(page->resendButtonText(), QStringLiteral("Resend in 0:01"));
    timers.advance(1000);
    EXPECT_EQ(page->resendButtonText(), QStringLiteral("Resend code"));
    EXPECT_FALSE(page->resendLocked());
    // The first code is printed on failure to help diagnosis; it is not compared.
    EXPECT_NE(peer.verificationCode(QStringLiteral("lin@example.com")), QString())
        << "first code " << firstCode.toStdString();

    // Back to login leaves the verification and its countdown.
    page->backToLoginFromVerification();
    EXPECT_EQ(page->form(), Form::Auth);
    EXPECT_TRUE(page->password().isEmpty());
}

TEST_F(SyncAccountFlows, ResetAForgottenPassword)
{
    open();
    peer.addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    openPage(SyncAccountInitialMode::login);
    // Typed only to show that switching to the reset form drops it.
    page->setPassword(QStringLiteral("typed before"));
    page->openPasswordResetRequest();
    EXPECT_EQ(page->form(), Form::ResetRequest);
    EXPECT_TRUE(page->password().isEmpty());

    // An invalid address shows its error only after the first attempt.
    page->setEmail(QStringLiteral("ada@localhost"));
    // Errors stay hidden until a submission has been tried, so a half-typed address is not
    // reported.
    EXPECT_TRUE(page->emailError().isEmpty());
    page->submitResetRequestForm();
    EXPECT_EQ(page->emailError(), QStringLiteral("Use a valid email address."));
    // The check fails locally, so no request is started.
    EXPECT_FALSE(page->requestingResetCode());

    page->setEmail(QString::fromLatin1(kEmail));
    // After the first attempt the error follows the field, and a valid address clears it without
    // another submission.
    EXPECT_TRUE(page->emailError().isEmpty());
    page->submitResetRequestForm();
    ASSERT_TRUE(processEventsUntil([&] { return page->form() == Form::ResetConfirm && !page->requestingResetCode(); }));
    // The wording does not reveal whether the address belongs to an account.
    expectToast("If that email can reset a password, a code has been sent.", AppToastTone::Success);
    EXPECT_EQ(page->resetEmail(), QString::fromLatin1(kEmail));
    EXPECT_TRUE(page->resetLocked());
    EXPECT_EQ(page->requestNewCodeButtonText(), QStringLiteral("Request in 1:00"));
    // The confirmation form starts without errors, and shows them after a try.
    EXPECT_TRUE(page->resetCodeError().isEmpty());
    page->setNewPassword(QStringLiteral("new password 1"));
    // The trailing space is the point: the confirmation is compared untrimmed, so it does not
    // match. The code is left empty as well, and one attempt must report both errors.
    page->setConfirmPassword(QStringLiteral("new password 1 "));
    page->confirmResetForm();
    EXPECT_EQ(page->resetCodeError(), QStringLiteral("Reset code is required"));
    EXPECT_EQ(page->confirmPasswordError(), QStringLiteral("Passwords do not match."));
    EXPECT_FALSE(page->confirmingReset());

    // The peer's code replaces the missing one and the confirmation is corrected, so this attempt
    // passes the local checks and reaches the server.
    page->setResetCode(peer.passwordResetCode(QString::fromLatin1(kEmail)));
    page->setConfirmPassword(QStringLiteral("new password 1"));
    page->confirmResetForm();
    ASSERT_TRUE(processEventsUntil([&] { return page->form() == Form::Auth && !page->confirmingReset(); }));
    expectToast("Password reset. Log in to continue.", AppToastTone::Success);
    EXPECT_EQ(page->email(), QString::fromLatin1(kEmail));
    EXPECT_TRUE(page->resetCode().isEmpty());
    // A finished reset ends the wait for a new code, even though its minute has not run out.
    EXPECT_FALSE(page->resetCooldownEndsAt().has_value());

    // Signing in with the new password is the proof that the server took the change, beyond what
    // the toast says.
    page->setPassword(QStringLiteral("new password 1"));
    page->submitAuthForm();
    ASSERT_TRUE(processEventsUntil([&] { return page->form() == Form::SessionActions && !page->submitting(); }));
    EXPECT_EQ(session().status(), AuthSessionStatus::authenticated);
}

TEST_F(SyncAccountFlows, APageClosedDuringSignInShowsNothingAfterwards)
{
    open();
    peer.addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    openPage(SyncAccountInitialMode::login);
    page->setEmail(QString::fromLatin1(kEmail));
    page->setPassword(QString::fromLatin1(kPassword));
    page->submitAuthForm();
    // Makes sure that the page is closed during the request and not before it began.
    EXPECT_TRUE(page->submitting());
    page->close();
    // show() has to complete on close without waiting for the sign-in that is still running.
    ASSERT_TRUE(processEventsUntil([&] { return pageClosed && *pageClosed; }));
    // The request still completes (the session is kept), but the page stays silent.
    ASSERT_TRUE(processEventsUntil([&] { return session().status() == AuthSessionStatus::authenticated; }));
    // Something that must not happen cannot be waited for, so the loop is pumped for 20 more
    // rounds of at most 10 ms each, giving late continuations a chance to touch the page.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(toasts.hasToast()) << toasts.message().toStdString();
    EXPECT_FALSE(page->lastPostAuthDisposition().has_value());
    // The password is still as typed: the result of the sign-in did not reach the closed page's
    // fields.
    EXPECT_EQ(page->password(), QString::fromLatin1(kPassword));

    // Opening again starts from its mode with the session's address filled in.
    openPage(SyncAccountInitialMode::login);
    // Login was asked for, but the session is authenticated by now, so the page opens on the
    // session's actions.
    EXPECT_EQ(page->form(), Form::SessionActions);
    EXPECT_EQ(page->email(), QString::fromLatin1(kEmail));
    // Opening empties what the closed page had kept.
    EXPECT_TRUE(page->password().isEmpty());
    EXPECT_FALSE(page->submitting());
}

TEST_F(SyncAccountFlows, TermsAskedAfterSignInSignOutWhenRefusedAndAreSentWhenAccepted)
{
    open();
    // An account made without an agreement: the server asks for one at sign-in.
    const QString email = QStringLiteral("joan@example.com");
    // No legal payload is passed, unlike in the unverified sign-in test, so the account has no
    // accepted terms on record.
    await(session().registerAccount(email, QString::fromLatin1(kPassword)));
    // Verified in advance, so the sign-in gets past the code form and reaches the question about
    // the terms.
    await(session().confirmEmailVerification(email, peer.verificationCode(email)));
    openPage(SyncAccountInitialMode::login);
    page->setEmail(email);
    page->setPassword(QString::fromLatin1(kPassword));
    page->submitAuthForm();
    ASSERT_TRUE(processEventsUntil([&] { return legalPage.shown(); }));
    // Closing without accepting counts as a refusal, and the page must undo the sign-in that had
    // already succeeded.
    legalPage.close();
    ASSERT_TRUE(processEventsUntil([&] {
        return session().status() == AuthSessionStatus::signedOut && toasts.hasToast();
    }));
    expectToast("Legal terms must be accepted before using sync.", AppToastTone::Error);
    EXPECT_EQ(page->form(), Form::Auth);
    // No sync may run for a session whose terms were refused.
    EXPECT_FALSE(page->lastPostAuthDisposition().has_value());
    EXPECT_FALSE(peer.account(email)->acceptedTermsVersion.has_value());

    toasts.clear();
    // The refusal returned to the sign-in form, so the second attempt supplies the password again
    // while the address stays.
    page->setPassword(QString::fromLatin1(kPassword));
    page->submitAuthForm();
    ASSERT_TRUE(processEventsUntil([&] { return legalPage.shown(); }));
    legalPage.setAgreed(true);
    legalPage.accept();
    // The sync's own toast follows "Logged in." once the library access is checked again.
    ASSERT_TRUE(processEventsUntil([&] { return toasts.message() == QStringLiteral("Sync complete."); }));
    expectToast("Sync complete.", AppToastTone::Success);
    EXPECT_TRUE(page->lastPostAuthDisposition().has_value());
    EXPECT_EQ(session().status(), AuthSessionStatus::authenticated);
    // Read from the peer's account, so the acceptance is known to have reached the server and not
    // just the local page.
    EXPECT_TRUE(peer.account(email)->acceptedTermsVersion.has_value());
}

// The server refuses this device's sync context during the first sync after
// signing in: the page asks for a fresh sign-in instead of showing the error.
TEST_F(SyncAccountFlows, ARefusedSyncContextAfterSignInAsksForAFreshSignIn)
{
    open();
    peer.addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    openPage(SyncAccountInitialMode::login);
    const HttpHeaderList json{{"content-type", "application/json"}};
    const QByteArray refusal = R"({"error":"auth_context_mismatch","message":"Sign in again on this device."})";
    const SyncEndpointSettings endpoints = peer.endpointSettings();
    // Paths come from the endpoint settings the app itself uses, so the scripted refusals match
    // the real requests.
    peer.scriptFault("GET", configuredSyncStateUri(endpoints)->path(),
                     {.count = 2, .status = 403, .headers = json, .body = refusal});
    // Push and pull refuse in the same way, so the outcome does not depend on which request the
    // sync makes first.
    for (const std::optional<QUrl>& uri : {configuredSyncPushUri(endpoints), configuredSyncPullUri(endpoints)}) {
        peer.scriptFault("POST", uri->path(), {.count = 2, .status = 403, .headers = json, .body = refusal});
    }

    page->setEmail(QString::fromLatin1(kEmail));
    page->setPassword(QString::fromLatin1(kPassword));
    page->submitAuthForm();
    ASSERT_TRUE(processEventsUntil([&] { return page->lastPostAuthDisposition().has_value() && !page->submitting(); }));
    // Waited for separately, because the page may switch to refresh mode after the sync's result
    // has been recorded.
    ASSERT_TRUE(processEventsUntil([&] { return page->sessionRefreshMode(); }));
    EXPECT_EQ(*page->lastPostAuthDisposition(), SyncOrchestratorResultDisposition::failed);
    // The page's own wording replaces the server's "Sign in again on this device."
    expectToast("This device\u2019s sync session needs to be refreshed before sync can continue.", AppToastTone::Error);
    EXPECT_EQ(page->form(), Form::Auth);
    // A refresh is for the same account, so switching to registration and resetting a password are
    // not offered.
    EXPECT_FALSE(page->showModeSelector());
    EXPECT_FALSE(page->showForgotPassword());
    EXPECT_EQ(page->submitLabel(), QStringLiteral("Sign in again to refresh this device\u2019s session."));
    EXPECT_EQ(page->email(), QString::fromLatin1(kEmail));
    EXPECT_TRUE(page->password().isEmpty());

    // Signing in again runs the first sync again, which now goes through.
    peer.clearFaults();
    page->setPassword(QString::fromLatin1(kPassword));
    page->submitAuthForm();
    // The earlier result, failed, is still stored, so waiting for has_value() would end at once.
    // Comparing with noOp waits for the new sync, and an empty optional simply compares unequal.
    ASSERT_TRUE(processEventsUntil([&] {
        return page->lastPostAuthDisposition() == SyncOrchestratorResultDisposition::noOp && !page->submitting();
    }));
    ASSERT_TRUE(processEventsUntil([&] { return toasts.message() == QStringLiteral("Sync complete."); }));
}
