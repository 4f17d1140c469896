// A real storage scope pointed at the test peer through its endpoint seam.
#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "infrastructure/network/json_http_client.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/test_helpers.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// One scope lives through the whole test, from its first request to its teardown.
TEST(StorageScopeEndpointsTest, TheScopesHttpLayerReachesThePeerItWasGiven)
{
    testing::CloudPeer peer;
    peer.start();
    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    StorageScope storage(app, AppStorageLayout(dir.filePath(QStringLiteral("library"))), 0, nullptr,
                         peer.endpointSettings());

    const auto endpoints = configuredAuthApiEndpoints(storage.endpointSettings());
    ASSERT_TRUE(endpoints);
    const HttpResponse response =
        testing::await(storage.jsonHttpClient().send({.method = HttpMethod::get, .url = endpoints->legalStatus}));
    // The status alone could come from elsewhere, so the peer's own record of one request confirms
    // where it arrived. Its size is asserted first because front() needs an entry.
    EXPECT_EQ(response.statusCode, 401);
    ASSERT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(peer.requests().front().path, QStringLiteral("/api/v1/legal/status"));
    // Comparing addresses shows that repeated calls return one client, not a new one each time.
    EXPECT_EQ(&storage.jsonHttpClient(), &storage.jsonHttpClient());

    // After teardown the accessor throws.
    storage.tearDown();
    EXPECT_THROW(storage.jsonHttpClient(), ScopeTornDownError);
}

}  // namespace
}  // namespace corvane
