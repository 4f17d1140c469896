// The account forms' checks as a table, and the countdown's arithmetic.
#include "presentation/screens/account/sync_account_cooldown.h"
#include "presentation/screens/account/sync_account_form_validation.h"

#include <gtest/gtest.h>

using namespace corvane;
namespace validation = corvane::sync_account_validation;

namespace {

// Checks the form rules and the countdown as plain functions, with no page, server or event loop.
// The first test puts each check's result next to the expected message and compares the rows in
// one loop, with an empty message meaning that the input is valid. The second covers the clean-up
// of typed codes, the minutes and seconds text, and the step from milliseconds to whole seconds.
struct Case {
    const char* what;
    QString error;
    const char* expected;
};

}  // namespace

TEST(SyncAccountFormValidation, FieldChecksGiveTheirMessages)
{
    // These two lengths sit on either side of the upper limit: 128 is still accepted and 129 is
    // refused.
    const QString x128(128, QLatin1Char('x'));
    const QString x129(129, QLatin1Char('x'));
    const auto login = SyncAccountFormMode::login;
    const auto registration = SyncAccountFormMode::registration;
    const auto verification = SyncAccountCodeKind::verification;
    const auto reset = SyncAccountCodeKind::passwordReset;
    // The checks run while the table is built, and the loop only compares. Spaces count towards a
    // password's length: " abcde " has 7 characters and is refused, " abcdef " has 8 and passes.
    // Length limits apply when registering or choosing a new password, not at login, where one
    // character or 129 are let through for the server to judge. Codes are trimmed, and digits
    // outside ASCII do not count.
    const Case cases[] = {
        {"empty e-mail", validation::emailError(QStringLiteral("   ")), "Email is required"},
        {"trimmed mixed case e-mail", validation::emailError(QStringLiteral("  Ada.Lovelace@Example.COM ")), ""},
        {"domain without a dot", validation::emailError(QStringLiteral("ada@localhost")), "Use a valid email address."},
        {"no at sign", validation::emailError(QStringLiteral("ada.example.com")), "Use a valid email address."},
        {"inner space", validation::emailError(QStringLiteral("ada @example.com")), "Use a valid email address."},
        {"label ending in a hyphen", validation::emailError(QStringLiteral("ada@ex-.com")), "Use a valid email address."},
        {"spaces only password", validation::passwordError(QStringLiteral("    "), login), "Password is required"},
        {"one character, login", validation::passwordError(QStringLiteral("x"), login), ""},
        {"one character, register", validation::passwordError(QStringLiteral("x"), registration),
         "Use at least 8 characters."},
        {"7 with spaces around, register", validation::passwordError(QStringLiteral(" abcde "), registration),
         "Use at least 8 characters."},
        {"8 counted untrimmed, register", validation::passwordError(QStringLiteral(" abcdef "), registration), ""},
        {"128, register", validation::passwordError(x128, registration), ""},
        {"129, register", validation::passwordError(x129, registration), "Use 128 characters or fewer."},
        {"129, login", validation::passwordError(x129, login), ""},
        {"empty verification code", validation::codeError(QString(), verification), "Verification code is required"},
        {"empty reset code", validation::codeError(QStringLiteral(" "), reset), "Reset code is required"},
        {"five digits", validation::codeError(QStringLiteral("12345"), verification), "Enter the 6-digit code."},
        {"six digits, spaces around", validation::codeError(QStringLiteral(" 123456 "), reset), ""},
        {"non-ASCII digits", validation::codeError(QStringLiteral("١٢٣٤٥٦"), reset), "Enter the 6-digit code."},
        {"empty new password", validation::newPasswordError(QString()), "New password is required"},
        {"short new password", validation::newPasswordError(QStringLiteral("short")), "Use at least 8 characters."},
        {"long new password", validation::newPasswordError(x129), "Use 128 characters or fewer."},
        {"empty confirmation", validation::confirmPasswordError(QStringLiteral(" "), QStringLiteral("password1")),
         "Confirm your new password"},
        {"confirmation with a trailing space",
         validation::confirmPasswordError(QStringLiteral("password1 "), QStringLiteral("password1")),
         "Passwords do not match."},
        {"same confirmation", validation::confirmPasswordError(QStringLiteral("password1"), QStringLiteral("password1")),
         ""},
    };
    for (const Case& c : cases) {
        // A null QString equals an empty one in Qt, so a check may return either for valid input.
        // The row's description names the failing case.
        EXPECT_EQ(c.error, QString::fromUtf8(c.expected)) << c.what;
    }
}

TEST(SyncAccountFormValidation, CodeFieldsKeepSixDigitsAndCountdownsRoundUp)
{
    // Non-digits are dropped first and the rest is cut: the input holds the digits 12345678, of
    // which the first six stay.
    EXPECT_EQ(validation::codeFieldText(QStringLiteral("12ab 34-5678")), QStringLiteral("123456"));
    EXPECT_EQ(validation::codeFieldText(QStringLiteral("x")), QString());

    // Minutes are not padded and seconds always take two digits: 62 is 1 * 60 + 2 and gives
    // "1:02", while 600 gives "10:00".
    const struct {
        int seconds;
        const char* text;
    } texts[] = {{62, "1:02"}, {59, "0:59"}, {600, "10:00"}, {1, "0:01"}};
    for (const auto& t : texts) {
        EXPECT_EQ(validation::cooldownText(t.seconds), QString::fromLatin1(t.text)) << t.seconds;
    }

    // An arbitrary fixed moment, so the results depend on the difference alone.
    const qint64 now = 1'000'000;
    // 61,200 ms are 61.2 s and count as 62. Rounding up keeps the countdown from reaching its end
    // while part of a second is left; even 1 ms still counts as 1.
    EXPECT_EQ(SyncAccountCooldown::remainingSeconds(now + 61'200, now), 62);
    EXPECT_EQ(SyncAccountCooldown::remainingSeconds(now + 1, now), 1);
    // At the end time itself there is no remaining value, not a zero, so the caller has one way to
    // see that the wait is over. A past end and a missing end give the same answer.
    EXPECT_EQ(SyncAccountCooldown::remainingSeconds(now, now), std::nullopt);
    EXPECT_EQ(SyncAccountCooldown::remainingSeconds(now - 5'000, now), std::nullopt);
    EXPECT_EQ(SyncAccountCooldown::remainingSeconds(std::nullopt, now), std::nullopt);
}
