// The "Sync account" page offscreen, driven with real keys and clicks: which
// form shows, Enter with and without Shift or Alt, errors only after a first
// attempt, the digits-only code field, and a countdown on the fake clock.
#include "presentation/screens/account/sync_account_flows_fixture.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "support/view_test_helpers.h"

#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;
using Form = SyncAccountScreenState::Form;

namespace {

// Drives the sync account page in an offscreen window. Each test calls open(), brings the page up
// with openPage() and only then load(), which hands the QML the pointer held by page. Keys and
// clicks go in through the window, and the checks read the items by object name as well as the
// state behind them. Sign-in, resend and logout finish through the event loop, so a test waits
// with processEventsUntil before it reads their results. One test moves time by hand to run the
// resend countdown.
class SyncAccountScreenView : public SyncAccountFlows {
protected:
    SyncAccountScreenView() { theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData); }
    // The view is destroyed while theme and the inherited page still live, because its QML was
    // given pointers to both.
    ~SyncAccountScreenView() override { view.reset(); }

    void load(QSize size = QSize(1200, 900))
    {
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/account/SyncAccountScreen.qml")),
                                {{QStringLiteral("account"), QVariant::fromValue(page.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue(&theme)}},
                                size);
    }

    // False for an item that is not found as well as for a hidden one. Visibility counts the
    // parents too, so a field inside a hidden form is not shown.
    bool shows(const char* name) const
    {
        QQuickItem* item = view->find(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // Reads the text whether or not the item is visible; pair it with shows() where visibility
    // matters.
    QString textOf(const char* name) const { return view->require(QString::fromLatin1(name))->property("text").toString(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the window rather than to a chosen item, so focus and shortcuts decide
        // who gets it, as with a real keyboard.
        QTest::keyClick(&view->window(), key, modifiers);
    }

    AppThemeState theme;
    std::unique_ptr<LoadedView> view;
};

}  // namespace

TEST_F(SyncAccountScreenView, EnterSubmitsOnlyWithoutShiftOrAltAndErrorsWaitForIt)
{
    open();
    openPage(SyncAccountInitialMode::login);
    load();
    EXPECT_EQ(textOf("syncAccountTitle"), QStringLiteral("Sync account"));
    EXPECT_EQ(textOf("syncAccountHeroTitle"), QStringLiteral("Welcome back"));
    ASSERT_TRUE(shows("syncAccountAuthForm"));
    EXPECT_FALSE(shows("emailVerificationForm"));
    EXPECT_TRUE(shows("syncAccountLoginButton"));
    EXPECT_TRUE(shows("syncAccountForgotPasswordButton"));
    EXPECT_FALSE(shows("syncAccountDisplayNameField"));
    EXPECT_EQ(textOf("syncAccountDeviceId"), page->deviceIdText());

    QQuickItem* email = view->require(QStringLiteral("syncAccountEmailFieldInput"));
    view->type(email, QStringLiteral("not an address"));
    EXPECT_EQ(page->email(), QStringLiteral("not an address"));
    // The address is already invalid here, but no submit has been tried, so the message is held
    // back.
    EXPECT_FALSE(shows("syncAccountEmailFieldError"));
    // Both Enter keys are tried with Shift, Alt or the two together. The keypad key carries
    // KeypadModifier as well, as Qt reports it for a real keypad.
    key(Qt::Key_Return, Qt::ShiftModifier);
    key(Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    key(Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier);
    // Lets queued work run first; without it a late error message would slip past the two negative
    // checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows("syncAccountEmailFieldError"));
    EXPECT_FALSE(shows("syncAccountPasswordFieldError"));

    // KeypadModifier alone must not count as a modifier, or the keypad's Enter could never submit.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(processEventsUntil([&] { return shows("syncAccountEmailFieldError"); }));
    EXPECT_EQ(textOf("syncAccountEmailFieldError"), QStringLiteral("Use a valid email address."));
    EXPECT_EQ(textOf("syncAccountPasswordFieldError"), QStringLiteral("Password is required"));
    // Failed validation stops the attempt before anything is sent to the peer.
    EXPECT_TRUE(peer.requests().isEmpty());

    // The messages follow the text; the register variant checks the length.
    QQuickItem* password = view->require(QStringLiteral("syncAccountPasswordFieldInput"));
    // Logging in only asks for some password, so a single character clears the message without
    // another Enter.
    view->type(password, QStringLiteral("x"));
    ASSERT_TRUE(processEventsUntil([&] { return !shows("syncAccountPasswordFieldError"); }));
    view->click(view->require(QStringLiteral("syncAccountModeRegister")));
    ASSERT_TRUE(processEventsUntil([&] { return shows("syncAccountRegisterButton"); }));
    EXPECT_TRUE(shows("syncAccountDisplayNameField"));
    EXPECT_FALSE(shows("syncAccountForgotPasswordButton"));
    // The hero's texts cross-fade to the new ones.
    EXPECT_TRUE(processEventsUntil([&] { return textOf("syncAccountHeroTitle") == QStringLiteral("Create your sync home"); }));
    // The first attempt still counts after the change of mode: "x" has 1 character of the 8
    // needed, and its error shows with no new submit.
    EXPECT_EQ(textOf("syncAccountPasswordFieldError"), QStringLiteral("Use at least 8 characters."));
    EXPECT_TRUE(page->registering());

    // Escape closes the page.
    key(Qt::Key_Escape);
    EXPECT_FALSE(page->shown());
}

TEST_F(SyncAccountScreenView, CodeFieldKeepsDigitsAndResendCountsDown)
{
    open();
    const QString address = QStringLiteral("lin@example.com");
    // Registers the account but enters no code, so the login below meets an unverified address.
    await(session().registerAccount(address, QStringLiteral("password 123"), std::nullopt,
                                    session().currentLegalAcceptancePayload()));
    // Puts the registration two minutes back, longer than the one-minute countdown seen below; the
    // resend button is expected to be enabled at first.
    clock.advanceMs(120'000);
    openPage(SyncAccountInitialMode::login);
    load();
    view->type(view->require(QStringLiteral("syncAccountEmailFieldInput")), address);
    view->type(view->require(QStringLiteral("syncAccountPasswordFieldInput")), QStringLiteral("password 123"));
    key(Qt::Key_Return);
    // The right password for an unverified address leads to the code form instead of a session.
    ASSERT_TRUE(processEventsUntil([&] { return shows("emailVerificationForm"); }));
    EXPECT_FALSE(shows("syncAccountAuthForm"));
    EXPECT_EQ(textOf("emailVerificationEmailLabel"), address);
    EXPECT_EQ(textOf("syncAccountHeroTitle"), QStringLiteral("Welcome back"));
    QQuickItem* resend = view->require(QStringLiteral("emailVerificationResendButton"));
    EXPECT_TRUE(resend->isEnabled());
    EXPECT_EQ(textOf("emailVerificationResendButtonLabel"), QStringLiteral("Resend code"));

    QQuickItem* code = view->require(QStringLiteral("emailVerificationCodeFieldInput"));
    // The form moves focus to the code field by itself, without a click.
    ASSERT_TRUE(processEventsUntil([&] { return code->hasActiveFocus(); }));
    view->type(code, QStringLiteral("12ab34567"));
    // Dropping the letters from "12ab34567" leaves the seven digits 1234567, and the field stops
    // at six: 123456. The page state must hold the same cut text.
    EXPECT_EQ(code->property("text").toString(), QStringLiteral("123456"));
    EXPECT_EQ(page->verificationCode(), QStringLiteral("123456"));

    view->click(resend);
    // Waits for the toast and for the end of the request, so the label and the button are read
    // once both have settled.
    ASSERT_TRUE(processEventsUntil([&] { return toasts.hasToast() && !page->resending(); }));
    expectToast("Verification code sent.", AppToastTone::Success);
    EXPECT_EQ(textOf("emailVerificationResendButtonLabel"), QStringLiteral("Resend in 1:00"));
    EXPECT_FALSE(resend->isEnabled());
    timers.advance(1000);
    EXPECT_EQ(textOf("emailVerificationResendButtonLabel"), QStringLiteral("Resend in 0:59"));
    // Together with the second above this makes the full 60 seconds, when the label loses its
    // countdown and the button works again.
    timers.advance(59'000);
    EXPECT_EQ(textOf("emailVerificationResendButtonLabel"), QStringLiteral("Resend code"));
    EXPECT_TRUE(resend->isEnabled());

    // The new code, and Enter in the field, verifies and goes back to signing in.
    // Emptied through the state: the field follows it.
    page->setVerificationCode(QString());
    EXPECT_TRUE(code->property("text").toString().isEmpty());
    // The code is fetched after the resend, so it is the one the peer holds now.
    view->type(code, peer.verificationCode(address));
    // Shift blocks Enter in this form too; the code is complete, so only the modifier keeps the
    // form open.
    key(Qt::Key_Return, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("emailVerificationForm"));
    key(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return shows("syncAccountAuthForm"); }));
    // The address is kept for the login that has to follow, since verifying does not sign in.
    EXPECT_EQ(view->require(QStringLiteral("syncAccountEmailFieldInput"))->property("text").toString(), address);
    expectToast("Email verified. Log in to continue.", AppToastTone::Success);
}

TEST_F(SyncAccountScreenView, SignedInShowsTheSessionAndLogsOut)
{
    open();
    // Signing in comes before the page is opened, so even the login mode shows the session instead
    // of the form.
    signIn();
    openPage(SyncAccountInitialMode::login);
    load(QSize(900, 900));
    EXPECT_EQ(textOf("syncAccountHeroTitle"), QStringLiteral("Ready to link this library"));
    EXPECT_EQ(textOf("syncAccountHeroEmailText"), QString::fromLatin1(kEmail));
    EXPECT_FALSE(shows("syncAccountAuthForm"));
    ASSERT_TRUE(shows("syncAccountLogoutButton"));
    // Narrower than 920: the columns stand one under the other.
    QQuickItem* primary = view->require(QStringLiteral("syncAccountPrimaryCard"));
    QQuickItem* secondary = view->require(QStringLiteral("syncAccountSecondaryColumn"));
    // Scene coordinates make the two comparable whatever their parents are. The second column must
    // start at or below the first card's bottom edge.
    EXPECT_GE(secondary->mapToScene(QPointF(0, 0)).y(), primary->mapToScene(QPointF(0, primary->height())).y());
    const QStringList texts = visibleTextsIn(view->require(QStringLiteral("syncAccountStatusSummary")));
    // The line feed between the texts keeps a match from running across two of them; a failure
    // prints what was visible.
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("authenticated"))) << texts.join(u'|').toStdString();

    view->click(view->require(QStringLiteral("syncAccountLogoutButton")));
    ASSERT_TRUE(processEventsUntil([&] { return shows("syncAccountAuthForm"); }));
    expectToast("Logged out.", AppToastTone::Success);
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
}

TEST_F(SyncAccountScreenView, WideBodyPutsTheColumnsSideBySide)
{
    open();
    openPage(SyncAccountInitialMode::login);
    load(QSize(1100, 900));
    QQuickItem* primary = view->require(QStringLiteral("syncAccountPrimaryCard"));
    QQuickItem* secondary = view->require(QStringLiteral("syncAccountSecondaryColumn"));
    // At 1100 the window is over the 920 limit: equal tops mean one row, and the strict comparison
    // of x below asks for a gap between the columns.
    EXPECT_EQ(secondary->mapToScene(QPointF(0, 0)).y(), primary->mapToScene(QPointF(0, 0)).y());
    EXPECT_GT(secondary->mapToScene(QPointF(0, 0)).x(), primary->mapToScene(QPointF(primary->width(), 0)).x());
    // The card does not take its share of a wide window without limit; 560 is the most it may
    // have.
    EXPECT_LE(primary->width(), 560);
}
