/*
 * Checks how one configured sync address, push or pull, is turned into the state, restore, account
 * and legal addresses of the same server. Each test fills a SyncEndpointSettings, passes it to the
 * configured... functions and compares paths, or whole URLs where port and query matter. The
 * functions give an empty optional when nothing is configured and throw
 * SyncEndpointConfigurationError when a setting cannot be used, so the tests keep these two
 * outcomes apart. The tests share no state; each builds its own settings.
 */
#include "infrastructure/network/api_endpoints.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The placeholder cannot equal an expected path, so a missing address shows up as a readable
// mismatch instead of an empty optional being dereferenced.
QString pathOf(const std::optional<QUrl>& url)
{
    return url ? url->path() : QStringLiteral("<none>");
}

TEST(ApiEndpointsTest, AddressesDerivedFromEitherSetting)
{
    struct Case {
        const char* name;
        SyncEndpointSettings settings;
        const char* state;
        const char* restoreStart;
        const char* login;
        const char* legalStatus;
        const char* deletion;
    };
    // A last segment of push or pull is replaced: /api/v1/sync/push gives /api/v1/sync/state.
    // Another last segment is kept and extended, so /api/v1/sync/custom gives
    // /api/v1/sync/custom/state. Account and legal paths start from what stands before the last
    // sync segment: /sync/api/sync/push leaves /sync/api, hence /sync/api/auth/login.
    const Case cases[] = {
        {"push only", {.syncPushUrl = "https://api.example.com:8443/api/v1/sync/push"}, "/api/v1/sync/state",
         "/api/v1/sync/restore-reset/start", "/api/v1/auth/login", "/api/v1/legal/status",
         "/api/v1/account/deletion-requests"},
        {"pull only", {.syncPullUrl = " https://api.example.com:8443/api/v1/sync/pull "}, "/api/v1/sync/state",
         "/api/v1/sync/restore-reset/start", "/api/v1/auth/login", "/api/v1/legal/status",
         "/api/v1/account/deletion-requests"},
        {"push wins over pull",
         {.syncPushUrl = "https://api.example.com:8443/api/v1/sync/push",
          .syncPullUrl = "https://other.example.com/x/sync/pull"},
         "/api/v1/sync/state", "/api/v1/sync/restore-reset/start", "/api/v1/auth/login", "/api/v1/legal/status",
         "/api/v1/account/deletion-requests"},
        {"custom last segment kept", {.syncPushUrl = "https://api.example.com:8443/api/v1/sync/custom"},
         "/api/v1/sync/custom/state", "/api/v1/sync/custom/restore-reset/start", "/api/v1/auth/login",
         "/api/v1/legal/status", "/api/v1/account/deletion-requests"},
        {"two sync segments: the last one counts", {.syncPushUrl = "https://api.example.com:8443/sync/api/sync/push"},
         "/sync/api/sync/state", "/sync/api/sync/restore-reset/start", "/sync/api/auth/login",
         "/sync/api/legal/status", "/sync/api/account/deletion-requests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = configuredSyncStateUri(c.settings);
        const auto endpoints = configuredAuthApiEndpoints(c.settings);
        // Both optionals are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(state && endpoints);
        EXPECT_EQ(state->path(), QString::fromLatin1(c.state));
        EXPECT_EQ(pathOf(configuredRestoreResetStartUri(c.settings)), QString::fromLatin1(c.restoreStart));
        EXPECT_EQ(endpoints->login.path(), QString::fromLatin1(c.login));
        EXPECT_EQ(endpoints->legalStatus.path(), QString::fromLatin1(c.legalStatus));
        EXPECT_EQ(endpoints->accountDeletionRequests.path(), QString::fromLatin1(c.deletion));
        // Scheme, host and port must survive the change of path. In the row with both settings
        // this also shows which one was used, because the pull address names other.example.com and
        // no port.
        for (const QUrl& url : {*state, endpoints->registerUri, endpoints->passwordResetConfirm}) {
            EXPECT_EQ(url.scheme(), QStringLiteral("https"));
            EXPECT_EQ(url.host(), QStringLiteral("api.example.com"));
            EXPECT_EQ(url.port(), 8443);
        }
    }
}

TEST(ApiEndpointsTest, AllElevenAccountAddressesKeepThePortAndQuery)
{
    const SyncEndpointSettings settings{.syncPushUrl = "http://127.0.0.1:5123/api/v1/sync/push?tenant=a"};
    const auto endpoints = configuredAuthApiEndpoints(settings);
    ASSERT_TRUE(endpoints);
    const std::pair<QUrl, const char*> expected[] = {
        {endpoints->registerUri, "/api/v1/auth/register"},
        {endpoints->login, "/api/v1/auth/login"},
        {endpoints->refresh, "/api/v1/auth/refresh"},
        {endpoints->logout, "/api/v1/auth/logout"},
        {endpoints->emailVerificationConfirm, "/api/v1/auth/email-verification/confirm"},
        {endpoints->emailVerificationResend, "/api/v1/auth/email-verification/resend"},
        {endpoints->passwordResetRequest, "/api/v1/auth/password-reset/request"},
        {endpoints->passwordResetConfirm, "/api/v1/auth/password-reset/confirm"},
        {endpoints->legalStatus, "/api/v1/legal/status"},
        {endpoints->legalAcceptance, "/api/v1/legal/acceptance"},
        {endpoints->accountDeletionRequests, "/api/v1/account/deletion-requests"},
    };
    // Comparing the whole URL catches a lost port, a dropped query, or a query left in front of
    // the replaced path, none of which a path comparison would show.
    for (const auto& [url, path] : expected) {
        EXPECT_EQ(url.toString(), QStringLiteral("http://127.0.0.1:5123%1?tenant=a").arg(QLatin1String(path)));
    }
    EXPECT_EQ(configuredSyncStateUri(settings)->toString(),
              QStringLiteral("http://127.0.0.1:5123/api/v1/sync/state?tenant=a"));
}

TEST(ApiEndpointsTest, SettingsAreValidated)
{
    struct Case {
        const char* name;
        SyncEndpointSettings settings;
        const char* error;  // null: accepted
    };
    // Only spaces count as not configured and raise no error. For a refused setting the message
    // names the variable of the field at fault, so the pull row expects CORVANE_SYNC_PULL_URL
    // although the push field is empty.
    const Case cases[] = {
        {"empty is off", {.syncPushUrl = "   "}, nullptr},
        {"https", {.syncPushUrl = "https://api.example.com/api/v1/sync/push"}, nullptr},
        {"http to this computer", {.syncPullUrl = "http://localhost:9000/api/v1/sync/pull"}, nullptr},
        {"other scheme", {.syncPushUrl = "ftp://api.example.com/api/v1/sync/push"},
         "CORVANE_SYNC_PUSH_URL must be an absolute http(s) URL."},
        {"no host", {.syncPullUrl = "https:///api/v1/sync/pull"},
         "CORVANE_SYNC_PULL_URL must be an absolute http(s) URL."},
        {"relative", {.syncPushUrl = "/api/v1/sync/push"}, "CORVANE_SYNC_PUSH_URL must be an absolute http(s) URL."},
        {"plain http elsewhere", {.syncPushUrl = "http://api.example.com/api/v1/sync/push"},
         "CORVANE_SYNC_PUSH_URL must use https; plain http is allowed only for this computer (127.0.0.1, ::1 or "
         "localhost)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted rows call both getters, so the field left empty must not throw either. Refused
        // rows go through the account addresses instead, which shows that deriving an address
        // validates the setting it starts from.
        if (c.error == nullptr) {
            EXPECT_NO_THROW(configuredSyncPushUri(c.settings));
            EXPECT_NO_THROW(configuredSyncPullUri(c.settings));
            continue;
        }
        try {
            configuredAuthApiEndpoints(c.settings);
            // Reached only when nothing was thrown; without it a wrongly accepted setting would
            // pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const SyncEndpointConfigurationError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

TEST(ApiEndpointsTest, NothingConfiguredGivesNoAddresses)
{
    const SyncEndpointSettings none{};
    EXPECT_FALSE(none.isCloudConfigured());
    EXPECT_FALSE(configuredSyncPushUri(none));
    EXPECT_FALSE(configuredSyncStateUri(none));
    EXPECT_FALSE(configuredRestoreResetStartUri(none));
    EXPECT_FALSE(configuredAuthApiEndpoints(none));
    // The namespace is trimmed first and only then tested for emptiness, so two spaces give no
    // namespace while the spaces around staging are simply removed.
    EXPECT_FALSE(configuredAuthSessionKeyNamespace({.authSessionKeyNamespace = "  "}));
    EXPECT_EQ(configuredAuthSessionKeyNamespace({.authSessionKeyNamespace = " staging "}), QStringLiteral("staging"));
}

TEST(ApiEndpointsTest, AccountAddressesNeedASyncSegment)
{
    // The state address needs only a last segment to replace, so push becomes state even here. The
    // account addresses need the sync segment to find the API root and throw without it, quoting
    // the configured URL.
    const SyncEndpointSettings settings{.syncPushUrl = "https://api.example.com/api/v1/push"};
    EXPECT_EQ(pathOf(configuredSyncStateUri(settings)), QStringLiteral("/api/v1/state"));
    try {
        configuredAuthApiEndpoints(settings);
        ADD_FAILURE() << "derived";
    } catch (const SyncEndpointConfigurationError& error) {
        EXPECT_STREQ(error.what(),
                     "Sync URL https://api.example.com/api/v1/push must contain \"/sync/\" to derive auth endpoints.");
    }
}

}  // namespace
}  // namespace corvane
