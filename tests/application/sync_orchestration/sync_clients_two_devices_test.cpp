// Two installations signed in to one account on the test peer, each with its
// real storage scope: a change pushed by one reaches the other's pull and
// state, under the token sources the app uses, an expired token included.
#include "infrastructure/network/sync_pull_client.h"
#include "infrastructure/network/sync_push_client.h"
#include "infrastructure/network/sync_state_client.h"
#include "infrastructure/network/api_endpoints.h"
#include "support/sync_devices_fixture.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using TwoDevicesTest = testing::SyncDevicesTest;

// Sends one project from the laptop to the peer and reads it back on the desktop, first as a count
// in the state answer and then as a change in the pull. The generation id read from the peer ties
// the three requests together. The peer's request log shows how the refused push was repaired, so
// it is examined before the desktop sends anything. The last part reopens both devices to compare
// their ids.
TEST_F(TwoDevicesTest, APushFromOneReachesTheOthersPullAndState)
{
    laptop.signIn(kEmail, kPassword);
    desktop.signIn(kEmail, kPassword);
    const QString laptopId = laptop.deviceId();
    ASSERT_TRUE(laptopId.startsWith(QStringLiteral("device-")));
    EXPECT_NE(laptopId, desktop.deviceId());
    EXPECT_NE(laptop.storage().layout().databaseFilePath(), desktop.storage().layout().databaseFilePath());
    const testing::PeerAccount* account = peer.account(kEmail);
    ASSERT_EQ(account->devices.size(), 2u);
    const QString generation = peer.sync().generationId(account->accountId);

    // The server refuses the laptop's token once: the push refreshes it through the session and resends.
    const QUrl pushUri = *configuredSyncPushUri(peer.endpointSettings());
    // Scripted before the transport sends anything, so that the very first push is the one
    // refused.
    peer.scriptFault("POST", pushUri.path(), {.status = 401, .body = R"({"errorCode":"invalid_access_token"})"});
    HttpSyncPushTransport push(laptop.storage().jsonHttpClient(), pushUri,
                               laptop.storage().syncAccessTokenProvider(), 10'000);
    SyncPushMutationRequest create{.clientMutationId = QStringLiteral("m1"),
                                   .accountId = account->accountId,
                                   .deviceId = laptopId,
                                   .entityType = SyncEntityType::project,
                                   .entityId = QStringLiteral("p1"),
                                   .operation = PendingMutationOperation::create,
                                   .changedFields = {{"name", "Garden"}},
                                   .localEnqueueSeq = 1};
    const auto results = testing::await(push.pushMutationsForGeneration({create}, generation));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, SyncPushMutationResultStatus::success);
    EXPECT_EQ(peer.refreshCount(), 1);
    const auto& log = peer.requests();
    // The entries below are counted back from the end, so a shorter log would give a negative
    // index. With ten entries, 7 is the refused push, 8 the refresh and 9 the resend.
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[log.size() - 3].path, pushUri.path()) << "the refused push, the refresh, then the resend";
    EXPECT_EQ(log[log.size() - 2].path, QStringLiteral("/api/v1/auth/refresh"));
    // The same body means the resend carries the same mutation id, m1; only the authorization
    // header may differ.
    EXPECT_EQ(log.last().body, log[log.size() - 3].body);
    EXPECT_NE(log.last().header("authorization"), log[log.size() - 3].header("authorization"));

    HttpSyncStateBootstrapClient state(desktop.storage().jsonHttpClient(),
                                       *configuredSyncStateUri(peer.endpointSettings()),
                                       desktop.session(), 10'000);
    const SyncStateBootstrapResponse seen = testing::await(state.fetchState(std::nullopt));
    EXPECT_EQ(seen.activeGenerationId, generation);
    EXPECT_EQ(seen.visibleCounts.projects, 1);
    HttpSyncPullTransport pull(desktop.storage().jsonHttpClient(), *configuredSyncPullUri(peer.endpointSettings()),
                               desktop.storage().syncAccessTokenProvider(), 10'000);
    // Starting after commit 0 reads the feed from its beginning, and a limit of 200 leaves ample
    // room for the single change expected.
    const SyncPullResponse page =
        testing::await(pull.pullChanges({.afterCommitId = 0, .limit = 200, .syncGenerationId = generation}));
    ASSERT_EQ(page.changes.size(), 1u);
    EXPECT_EQ(page.changes[0].entityId, QStringLiteral("p1"));
    EXPECT_EQ(page.changes[0].snapshot["name"], "Garden");
    EXPECT_EQ(peer.sync().findAccount(account->accountId)->commits[0].originClientDeviceId, laptopId);

    // A device keeps its id across starts.
    desktop.open();
    EXPECT_NE(desktop.deviceId(), laptopId);
    // The id is copied before the laptop is opened again, so the comparison is between the ids of
    // two separate starts.
    const QString again = laptop.deviceId();
    laptop.open();
    EXPECT_EQ(laptop.deviceId(), again);
}

}  // namespace
}  // namespace corvane
