// Every address of the cloud API, derived from the two build-time sync
// addresses by rewriting the path. The settings are a value handed to the
// storage scope (the build's own by default), so tests point a real scope at
// the test peer; an empty setting switches the features that need it off.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <stdexcept>

namespace corvane {

struct SyncEndpointSettings {
    QString syncPushUrl{};
    QString syncPullUrl{};
    QString authSessionKeyNamespace{};

    // The values fixed when the application was built.
    static SyncEndpointSettings fromBuild();
    // Neither address is set: the build has no cloud.
    bool isCloudConfigured() const { return !syncPushUrl.trimmed().isEmpty() || !syncPullUrl.trimmed().isEmpty(); }
};

// A configured address that cannot be used; the text names the setting.
class SyncEndpointConfigurationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The eleven account addresses, in the API's order.
struct AuthApiEndpoints {
    QUrl registerUri;
    QUrl login;
    QUrl refresh;
    QUrl logout;
    QUrl emailVerificationConfirm;
    QUrl emailVerificationResend;
    QUrl passwordResetRequest;
    QUrl passwordResetConfirm;
    QUrl legalStatus;
    QUrl legalAcceptance;
    QUrl accountDeletionRequests;

    bool operator==(const AuthApiEndpoints&) const = default;
};

// None when the trimmed setting is empty. Refused (naming the setting): text
// that does not parse, a scheme other than http or https, an empty host, and
// plain http to any host but this computer (every request carries a bearer
// token and the account requests carry passwords).
std::optional<QUrl> configuredSyncPushUri(const SyncEndpointSettings& settings);
std::optional<QUrl> configuredSyncPullUri(const SyncEndpointSettings& settings);
// Derived from the push address, else the pull address; none without either.
std::optional<QUrl> configuredSyncStateUri(const SyncEndpointSettings& settings);
std::optional<QUrl> configuredRestoreResetStartUri(const SyncEndpointSettings& settings);
std::optional<AuthApiEndpoints> configuredAuthApiEndpoints(const SyncEndpointSettings& settings);
std::optional<QString> configuredAuthSessionKeyNamespace(const SyncEndpointSettings& settings);

// The base's path without a last "push" or "pull" segment, then `segments`.
QUrl syncEndpointFor(const QUrl& base, const QStringList& segments);
// The base's path up to its last "sync" segment, then `area` and `segments`;
// throws SyncEndpointConfigurationError when the path has no "sync" segment.
QUrl apiEndpointFor(const QUrl& base, const QStringList& segments, const QString& area);
QUrl authEndpointFor(const QUrl& base, const QStringList& segments);

}  // namespace corvane
