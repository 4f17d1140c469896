// The checks of the account forms. Each gives the message to show under its
// field, or an empty text when the input passes.
#pragma once

#include <QtCore/QString>

namespace corvane {

enum class SyncAccountFormMode { login, registration };

// Which code field: the messages for an empty field differ.
enum class SyncAccountCodeKind { verification, passwordReset };

namespace sync_account_validation {

constexpr int kMinimumPasswordLength = 8;
constexpr int kMaximumPasswordLength = 128;
constexpr int kCodeLength = 6;

QString emailError(const QString& text);
// In login mode any password that is not blank passes.
QString passwordError(const QString& text, SyncAccountFormMode mode);
QString codeError(const QString& text, SyncAccountCodeKind kind);
QString newPasswordError(const QString& text);
QString confirmPasswordError(const QString& text, const QString& newPassword);

// What a code field keeps of typed or pasted text: its digits, at most six.
QString codeFieldText(const QString& text);
// "1:02", "0:59", "10:00".
QString cooldownText(int seconds);

}  // namespace sync_account_validation

}  // namespace corvane
