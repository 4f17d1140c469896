// Whether the account may use the cloud: the server's legal status, the
// replay of an agreement given on this computer, the day-long allowed cache
// per account and a sync request refused for the terms, against the peer.
#include "account_fixture.h"

#include "application/services/local_legal_acceptance_controller.h"
#include "application/sync_orchestration/legal_cloud_access_controller.h"
#include "core/utils/detached_task.h"
#include "infrastructure/network/sync_protocol_errors.h"

namespace corvane {
namespace {

using Disposition = LegalCloudAccessDisposition;

const QString kStatusPath = QStringLiteral("/api/v1/legal/status");
// Both paths are compared with the peer's request log, and faults are scripted on this one to make
// the sending of an agreement fail.
const QString kAcceptancePath = QStringLiteral("/api/v1/legal/acceptance");

class LegalCloudAccessTest : public testing::AccountFixture {
protected:
    LegalCloudAccessController& legal() { return storage->legalCloudAccessController(); }
    LocalLegalAcceptanceController& local() { return app->localLegalAcceptanceController(); }
    LegalAcceptancePayload payload() { return session().currentLegalAcceptancePayload(); }

    // The log is not emptied between steps, so a test expects either a running total or the
    // difference from a count taken just before.
    int requestsTo(const QString& path) const
    {
        int count = 0;
        for (const auto& request : peer.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }
    // Unforced, a check may be answered from what the controller already holds; forced, it asks
    // the server again if there is a cloud and a session.
    LegalCloudAccessResult check(bool force = false) { return testing::await(legal().checkCloudAccess(force)); }

    // An account that has not accepted the current documents yet.
    void signInWithoutAcceptance(const QString& email)
    {
        // The login comes after the e-mail is confirmed with the peer's code, and no acceptance is
        // sent along the way, so a forced check then ends in acceptanceRequired.
        testing::await(session().registerAccount(email, QString::fromLatin1(kPassword)));
        testing::await(session().confirmEmailVerification(email, peer.verificationCode(email)));
        testing::await(session().login(email, QString::fromLatin1(kPassword)));
    }
};

TEST_F(LegalCloudAccessTest, WithoutACloudOrASessionEverythingIsAllowedAndNothingAsked)
{
    open(SyncEndpointSettings{});
    EXPECT_EQ(check(true).disposition, Disposition::allowed);
    // Now there is a server but nobody is signed in. The final assertion covers both setups, since
    // the log keeps the requests of each.
    open();
    EXPECT_EQ(check().disposition, Disposition::allowed);
    EXPECT_EQ(check(true).disposition, Disposition::allowed);
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(LegalCloudAccessTest, AnAllowedAnswerHoldsADayForTheSameAccount)
{
    open();
    signIn();
    EXPECT_EQ(check().disposition, Disposition::allowed);
    EXPECT_EQ(check().disposition, Disposition::allowed);
    EXPECT_EQ(requestsTo(kStatusPath), 1);

    // One millisecond past the lifetime, so the held answer has surely expired and the total goes
    // from 1 to 2.
    clock.advanceMs(LegalCloudAccessController::kAllowedCacheLifetimeMs + 1);
    EXPECT_EQ(check().disposition, Disposition::allowed);
    EXPECT_EQ(requestsTo(kStatusPath), 2);

    // The clock has not moved since the last answer, so only the change of account can explain the
    // third request.
    signIn(QStringLiteral("bob@example.com"));
    EXPECT_EQ(check().disposition, Disposition::allowed);
    EXPECT_EQ(requestsTo(kStatusPath), 3) << "another account asks again";

    // Concurrent checks share one request.
    int done = 0;
    // Forced, because bob's fresh answer would otherwise serve both calls without a request. The
    // lambda needs a name: its coroutines reach the captures through the lambda object, which must
    // outlive them.
    const auto run = [&]() -> QCoro::Task<> {
        co_await legal().checkCloudAccess(true);
        ++done;
    };
    runDetached(run());
    runDetached(run());
    ASSERT_TRUE(testing::processEventsUntil([&] { return done == 2; }));
    EXPECT_EQ(requestsTo(kStatusPath), 4);
}

TEST_F(LegalCloudAccessTest, ASyncRefusedForTheTermsBlocksUntilAForcedCheck)
{
    open();
    signIn();
    ASSERT_EQ(check().disposition, Disposition::allowed);
    // Reported straight to the controller, as a push or pull answered with 428 would be. It
    // outweighs the allowed answer obtained just above.
    legal().markAcceptanceRequired(SyncLegalAcceptanceRequiredException(
        QStringLiteral("legal_acceptance_required"), std::nullopt, 428, std::nullopt));
    signIn(QStringLiteral("bob@example.com"));
    // Counted after the sign-in, so that only requests made by the check itself can change the
    // difference.
    const int before = requestsTo(kStatusPath);
    const LegalCloudAccessResult blocked = check();
    EXPECT_EQ(blocked.disposition, Disposition::acceptanceRequired);
    EXPECT_TRUE(blocked.error);
    EXPECT_EQ(requestsTo(kStatusPath), before) << "not asked, whatever the account";

    EXPECT_EQ(check(true).disposition, Disposition::allowed);
    EXPECT_EQ(requestsTo(kStatusPath), before + 1);
}

TEST_F(LegalCloudAccessTest, AnAgreementGivenHereIsSentWhenTheServerWantsOne)
{
    open();
    signInWithoutAcceptance(QString::fromLatin1(kEmail));
    const LegalCloudAccessResult asked = check(true);
    EXPECT_EQ(asked.disposition, Disposition::acceptanceRequired);
    EXPECT_FALSE(asked.error) << "no local agreement to send";

    local().recordAccepted(payload(), QStringLiteral("registration"));
    struct Case {
        const char* name;
        // Without a value, no fault is scripted and the peer gives its own answer.
        std::optional<int> refusal;
        Disposition disposition;
        bool recordKept;
    };
    // The order matters. The 503 keeps the record for the next case, the 400 drops it, so the loop
    // records a new one, and the acceptance comes last because after it the server has nothing
    // left to ask for.
    const Case cases[] = {
        {"server unavailable", 503, Disposition::statusUnavailable, true},
        {"refused", 400, Disposition::acceptanceRequired, false},
        {"accepted", std::nullopt, Disposition::allowed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!local().currentRecord(payload())) {
            local().recordAccepted(payload(), QStringLiteral("registration"));
        }
        if (c.refusal) {
            // Nothing clears the fault afterwards: it is used up by the one request this case
            // makes, which is why the last case gets through.
            peer.scriptFault("POST", kAcceptancePath,
                             {.status = *c.refusal, .body = R"({"error":"legal_document_mismatch"})"});
        }
        // Exactly one more request per check, so a failed sending is not repeated within the same
        // check.
        const int before = requestsTo(kAcceptancePath);
        const LegalCloudAccessResult result = check(true);
        EXPECT_EQ(requestsTo(kAcceptancePath), before + 1);
        EXPECT_EQ(result.disposition, c.disposition);
        EXPECT_EQ(static_cast<bool>(result.error), c.refusal.has_value());
        EXPECT_EQ(local().currentRecord(payload()).has_value(), c.recordKept);
    }
    EXPECT_EQ(local().currentRecord(payload())->syncStatus, LocalLegalAcceptanceSyncStatus::sent);
    EXPECT_EQ(peer.account(QString::fromLatin1(kEmail))->acceptedTermsVersion,
              QString::fromLatin1(LegalDocumentCatalog::kTermsVersion));
}

TEST_F(LegalCloudAccessTest, AcceptingFromTheGateMarksTheRecordSent)
{
    open();
    signInWithoutAcceptance(QString::fromLatin1(kEmail));
    local().recordAccepted(payload(), QStringLiteral("workspaceLegalGate"));
    peer.scriptFault("POST", kAcceptancePath, {.status = 500});
    const LegalCloudAccessResult failed = testing::await(legal().acceptCurrentLegalDocuments());
    EXPECT_EQ(failed.disposition, Disposition::statusUnavailable);
    EXPECT_EQ(failed.errorMessage, QStringLiteral("The server is unavailable right now."));
    // A server error leaves the record pending, so the second call can send the same agreement
    // without the user accepting again.
    EXPECT_EQ(local().currentRecord(payload())->syncStatus, LocalLegalAcceptanceSyncStatus::pending);

    EXPECT_EQ(testing::await(legal().acceptCurrentLegalDocuments()).disposition, Disposition::allowed);
    EXPECT_EQ(local().currentRecord(payload())->syncStatus, LocalLegalAcceptanceSyncStatus::sent);
    // The check that follows is unforced; a forced one would go to the server and prove nothing
    // about the cache.
    const int before = requestsTo(kStatusPath);
    EXPECT_EQ(check().disposition, Disposition::allowed);
    EXPECT_EQ(requestsTo(kStatusPath), before) << "the acceptance's answer is cached";
}

}  // namespace
}  // namespace corvane
