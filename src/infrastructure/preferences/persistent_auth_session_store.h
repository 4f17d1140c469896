// Where the signed-in session outlives the process: the refresh token in the
// secret store, everything else as JSON in the preferences. A marker
// preference hides a token whose delete or overwrite failed, so a half
// cleared session is never restored.
#pragma once

#include "domain/models/auth_session_models.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace corvane {

class PreferencesStore;
class SecureValueStore;

// The secret store cannot be used (missing, locked, not answering). Handled
// by the session's owner; never shown.
class AuthSessionStoreUnavailableError : public std::runtime_error {
public:
    AuthSessionStoreUnavailableError() : std::runtime_error("Secure storage is unavailable.") {}
};

class PersistentAuthSessionStore {
public:
    // keyNamespace: trimmed; blank means none. Any other character than
    // letters, digits, "_", "-" and "." throws std::invalid_argument
    // "keyNamespace: must contain only letters, numbers, underscore, dash, or dot".
    PersistentAuthSessionStore(SecureValueStore& secrets, PreferencesStore& preferences,
                               std::optional<QString> keyNamespace = std::nullopt);

    // None while the cleared marker is set, when no metadata was ever stored
    // (the secret store is then not asked at all, so a person who never
    // signed in meets no unlock prompt) or when the secret store holds no
    // token. Malformed metadata throws JsonFormatError.
    QCoro::Task<std::optional<AuthStoredSession>> read();
    // Token first, then metadata, then the marker goes. An unavailable
    // secret store sets the marker, drops the metadata and rethrows.
    QCoro::Task<> write(AuthStoredSession session);
    // Marker set and metadata dropped before the token's delete; a failed
    // delete leaves the marker set and propagates.
    QCoro::Task<> clear();

    // The keys, with "." and the namespace appended when there is one.
    const QString& refreshTokenKey() const { return refreshTokenKey_; }
    const QString& metadataKey() const { return metadataKey_; }
    const QString& clearedKey() const { return clearedKey_; }

private:
    SecureValueStore* secrets_;
    PreferencesStore* preferences_;
    QString refreshTokenKey_;
    QString metadataKey_;
    QString clearedKey_;
};

}  // namespace corvane
