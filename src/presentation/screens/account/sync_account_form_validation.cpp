/*
 * Checks the text of the account forms and formats the code and countdown fields. The functions
 * keep no state between calls; each error function tests for blank input first and returns the
 * first message that applies.
 */
#include "presentation/screens/account/sync_account_form_validation.h"

#include <QtCore/QRegularExpression>

namespace corvane::sync_account_validation {

namespace {

const QRegularExpression& emailPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Z0-9](?:[A-Z0-9-]{0,61}[A-Z0-9])?"
                       "(?:\\.[A-Z0-9](?:[A-Z0-9-]{0,61}[A-Z0-9])?)+$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isSixDigits(const QString& text)
{
    if (text.size() != kCodeLength) {
        return false;
    }
    for (QChar c : text) {
        // Compares with ASCII digits, so digits of other scripts are refused, as codeFieldText()
        // also does.
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

QString lengthError(const QString& text)
{
    if (text.size() < kMinimumPasswordLength) {
        return QStringLiteral("Use at least 8 characters.");
    }
    if (text.size() > kMaximumPasswordLength) {
        return QStringLiteral("Use 128 characters or fewer.");
    }
    return {};
}

}  // namespace

QString emailError(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Email is required");
    }
    if (!emailPattern().match(trimmed).hasMatch()) {
        return QStringLiteral("Use a valid email address.");
    }
    return {};
}

QString passwordError(const QString& text, SyncAccountFormMode mode)
{
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("Password is required");
    }
    // Length is checked only for a new account; a login leaves the decision to the server.
    return mode == SyncAccountFormMode::registration ? lengthError(text) : QString();
}

QString codeError(const QString& text, SyncAccountCodeKind kind)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return kind == SyncAccountCodeKind::verification ? QStringLiteral("Verification code is required")
                                                         : QStringLiteral("Reset code is required");
    }
    return isSixDigits(trimmed) ? QString() : QStringLiteral("Enter the 6-digit code.");
}

QString newPasswordError(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("New password is required");
    }
    return lengthError(text);
}

QString confirmPasswordError(const QString& text, const QString& newPassword)
{
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("Confirm your new password");
    }
    // Compared untrimmed, so a space at the end of one field counts as a difference.
    return text == newPassword ? QString() : QStringLiteral("Passwords do not match.");
}

QString codeFieldText(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        // Pasting "12 34-567" gives "123456": other characters are skipped and digits after the
        // sixth are dropped.
        if (c >= u'0' && c <= u'9' && digits.size() < kCodeLength) {
            digits.append(c);
        }
    }
    return digits;
}

QString cooldownText(int seconds)
{
    // Seconds are padded to two places and minutes are not, so 125 gives "2:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace corvane::sync_account_validation
