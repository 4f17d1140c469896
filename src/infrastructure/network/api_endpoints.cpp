#include "infrastructure/network/api_endpoints.h"

#include "infrastructure/network/json_http_client.h"

#include <corvane/build_settings.h>

namespace corvane {

namespace {

std::optional<QUrl> configuredUri(const QString& value, const char* settingName)
{
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty()) {
        throw SyncEndpointConfigurationError(std::string(settingName) + " must be an absolute http(s) URL.");
    }
    if (!isPermittedApiAddress(url)) {
        throw SyncEndpointConfigurationError(
            std::string(settingName) +
            " must use https; plain http is allowed only for this computer (127.0.0.1, ::1 or localhost).");
    }
    return url;
}

std::optional<QUrl> baseUri(const SyncEndpointSettings& settings)
{
    if (auto push = configuredSyncPushUri(settings)) {
        return push;
    }
    return configuredSyncPullUri(settings);
}

// The path's segments as encoded in the address; "/a/b" gives a, b.
QStringList pathSegments(const QUrl& url)
{
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    return path.isEmpty() ? QStringList() : path.split(QLatin1Char('/'));
}

QUrl withPathSegments(const QUrl& base, const QStringList& encodedSegments, const QStringList& appended)
{
    QStringList segments = encodedSegments;
    for (const QString& segment : appended) {
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    QUrl url = base;
    url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')), QUrl::TolerantMode);
    return url;
}

}  // namespace

SyncEndpointSettings SyncEndpointSettings::fromBuild()
{
    return {.syncPushUrl = QString::fromUtf8(build::kSyncPushUrl),
            .syncPullUrl = QString::fromUtf8(build::kSyncPullUrl),
            .authSessionKeyNamespace = QString::fromUtf8(build::kAuthSessionKeyNamespace)};
}

std::optional<QUrl> configuredSyncPushUri(const SyncEndpointSettings& settings)
{
    return configuredUri(settings.syncPushUrl, "CORVANE_SYNC_PUSH_URL");
}

std::optional<QUrl> configuredSyncPullUri(const SyncEndpointSettings& settings)
{
    return configuredUri(settings.syncPullUrl, "CORVANE_SYNC_PULL_URL");
}

std::optional<QUrl> configuredSyncStateUri(const SyncEndpointSettings& settings)
{
    const auto base = baseUri(settings);
    if (!base) {
        return std::nullopt;
    }
    return syncEndpointFor(*base, {QStringLiteral("state")});
}

std::optional<QUrl> configuredRestoreResetStartUri(const SyncEndpointSettings& settings)
{
    const auto base = baseUri(settings);
    if (!base) {
        return std::nullopt;
    }
    return syncEndpointFor(*base, {QStringLiteral("restore-reset"), QStringLiteral("start")});
}

std::optional<AuthApiEndpoints> configuredAuthApiEndpoints(const SyncEndpointSettings& settings)
{
    const auto base = baseUri(settings);
    if (!base) {
        return std::nullopt;
    }
    const auto auth = [&base](QStringList segments) { return authEndpointFor(*base, segments); };
    const auto api = [&base](QStringList segments, const QString& area) {
        return apiEndpointFor(*base, segments, area);
    };
    const QString legal = QStringLiteral("legal");
    return AuthApiEndpoints{
        .registerUri = auth({QStringLiteral("register")}),
        .login = auth({QStringLiteral("login")}),
        .refresh = auth({QStringLiteral("refresh")}),
        .logout = auth({QStringLiteral("logout")}),
        .emailVerificationConfirm = auth({QStringLiteral("email-verification"), QStringLiteral("confirm")}),
        .emailVerificationResend = auth({QStringLiteral("email-verification"), QStringLiteral("resend")}),
        .passwordResetRequest = auth({QStringLiteral("password-reset"), QStringLiteral("request")}),
        .passwordResetConfirm = auth({QStringLiteral("password-reset"), QStringLiteral("confirm")}),
        .legalStatus = api({QStringLiteral("status")}, legal),
        .legalAcceptance = api({QStringLiteral("acceptance")}, legal),
        .accountDeletionRequests = api({QStringLiteral("deletion-requests")}, QStringLiteral("account")),
    };
}

std::optional<QString> configuredAuthSessionKeyNamespace(const SyncEndpointSettings& settings)
{
    const QString value = settings.authSessionKeyNamespace.trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value;
}

QUrl syncEndpointFor(const QUrl& base, const QStringList& segments)
{
    QStringList kept = pathSegments(base);
    if (!kept.isEmpty() && (kept.last() == QStringLiteral("push") || kept.last() == QStringLiteral("pull"))) {
        kept.removeLast();
    }
    return withPathSegments(base, kept, segments);
}

QUrl apiEndpointFor(const QUrl& base, const QStringList& segments, const QString& area)
{
    const QStringList existing = pathSegments(base);
    const qsizetype syncIndex = existing.lastIndexOf(QStringLiteral("sync"));
    if (syncIndex < 0) {
        throw SyncEndpointConfigurationError(
            ("Sync URL " + base.toString() + " must contain \"/sync/\" to derive auth endpoints.").toStdString());
    }
    QStringList appended{area};
    appended.append(segments);
    return withPathSegments(base, existing.first(syncIndex), appended);
}

QUrl authEndpointFor(const QUrl& base, const QStringList& segments)
{
    return apiEndpointFor(base, segments, QStringLiteral("auth"));
}

}  // namespace corvane
