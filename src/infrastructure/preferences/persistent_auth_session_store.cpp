/*
 * Splits a session between the secret store and the preferences, and orders the steps so that an
 * interrupted change reads as signed out. Each operation copies the pointers and keys it needs
 * into locals before its first suspension, then works from those alone. read() consults the
 * preferences before the secret store, while write() and clear() await each preferences write and
 * throw when it fails.
 */
#include "infrastructure/preferences/persistent_auth_session_store.h"

#include "core/utils/text_normalizer.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/secure_value_store.h"

#include <QtCore/QRegularExpression>

namespace corvane {

namespace {

// With the namespace "work", "auth.refresh_token" becomes "auth.refresh_token.work"; without one
// the base is the whole key.
QString keyIn(const char* base, const std::optional<QString>& keyNamespace)
{
    QString key = QString::fromLatin1(base);
    if (keyNamespace) {
        key += QLatin1Char('.') + *keyNamespace;
    }
    return key;
}

// A preference that cannot be written fails the operation that met it.
// Changes made together share one write, so awaiting the last one covers
// those before it.
void check(bool written, const QString& filePath)
{
    if (!written) {
        throw std::runtime_error("Could not save the sign-in state to " + filePath.toStdString());
    }
}

}  // namespace

PersistentAuthSessionStore::PersistentAuthSessionStore(SecureValueStore& secrets, PreferencesStore& preferences,
                                                       std::optional<QString> keyNamespace)
    : secrets_(&secrets), preferences_(&preferences)
{
    if (keyNamespace) {
        *keyNamespace = TextNormalizer::trimmed(*keyNamespace);
        // A blank namespace is dropped here because the pattern below needs at least one character
        // and would reject it.
        if (keyNamespace->isEmpty()) {
            keyNamespace.reset();
        }
    }
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (keyNamespace && !allowed.match(*keyNamespace).hasMatch()) {
        throw std::invalid_argument(
            "keyNamespace: must contain only letters, numbers, underscore, dash, or dot");
    }
    refreshTokenKey_ = keyIn("auth.refresh_token", keyNamespace);
    metadataKey_ = keyIn("auth.session_metadata", keyNamespace);
    clearedKey_ = keyIn("auth.session_cleared", keyNamespace);
}

QCoro::Task<std::optional<AuthStoredSession>> PersistentAuthSessionStore::read()
{
    // Copied now: the store must not be touched after a suspension.
    SecureValueStore* secrets = secrets_;
    const QString tokenKey = refreshTokenKey_;
    // An absent marker, or one that is not a bool, counts as not set.
    if (preferences_->getBool(clearedKey_).value_or(false)) {
        co_return std::nullopt;
    }
    const std::optional<QString> metadata = preferences_->getString(metadataKey_);
    if (!metadata || TextNormalizer::trimmed(*metadata).isEmpty()) {
        co_return std::nullopt;
    }
    std::optional<QString> token;
    try {
        token = co_await secrets->read(tokenKey);
    } catch (const SecureStorageUnavailableError&) {
        throw AuthSessionStoreUnavailableError();
    }
    if (!token || TextNormalizer::trimmed(*token).isEmpty()) {
        co_return std::nullopt;
    }
    // Decoded only once a token is there, so bad metadata without a token gives none instead of an
    // error.
    co_return AuthStoredSession::fromMetadataJson(decodeJsonObject(*metadata), *token);
}

QCoro::Task<> PersistentAuthSessionStore::write(AuthStoredSession session)
{
    SecureValueStore* secrets = secrets_;
    PreferencesStore* preferences = preferences_;
    const QString tokenKey = refreshTokenKey_;
    const QString metadataKey = metadataKey_;
    const QString clearedKey = clearedKey_;
    const QString path = preferences->filePath();
    // C++ forbids co_await inside a catch handler, so the flag carries the failure out to where
    // the preferences write can be awaited.
    bool unavailable = false;
    try {
        co_await secrets->write(tokenKey, session.refreshToken);
    } catch (const SecureStorageUnavailableError&) {
        unavailable = true;
    }
    if (unavailable) {
        // The keychain may still hold an older token: hide it.
        preferences->setBool(clearedKey, true);
        // No suspension lies between the two changes, so they share one write and this future
        // answers for the marker as well.
        const QFuture<bool> written = preferences->remove(metadataKey);
        check(co_await written, path);
        throw AuthSessionStoreUnavailableError();
    }
    // The new metadata and the marker's removal also go out in one write: the file never shows the
    // session without its metadata.
    preferences->setString(metadataKey, QString::fromUtf8(dumpJson(session.toMetadataJson())));
    const QFuture<bool> written = preferences->remove(clearedKey);
    check(co_await written, path);
}

QCoro::Task<> PersistentAuthSessionStore::clear()
{
    SecureValueStore* secrets = secrets_;
    PreferencesStore* preferences = preferences_;
    const QString tokenKey = refreshTokenKey_;
    const QString clearedKey = clearedKey_;
    const QString path = preferences->filePath();
    // The marker is on disk before the delete starts, so a process that ends in between leaves a
    // hidden token, not a usable one.
    preferences->setBool(clearedKey, true);
    const QFuture<bool> hidden = preferences->remove(metadataKey_);
    check(co_await hidden, path);
    try {
        co_await secrets->deleteValue(tokenKey);
    } catch (const SecureStorageUnavailableError&) {
        throw AuthSessionStoreUnavailableError();
    }
    // Reached only when the delete succeeded; there is no token left to hide.
    const QFuture<bool> removed = preferences->remove(clearedKey);
    check(co_await removed, path);
}

}  // namespace corvane
