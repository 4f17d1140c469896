// The sync half of the test cloud peer: per account a generation, a feed of
// commits (every device's, the requester's own included) and the entities
// with their row versions and full snapshots, answering push, pull and state
// the way the client expects a real service to. Pure state and rules, no
// sockets: CloudPeer routes the requests here after checking the token.
#pragma once

#include "core/utils/clock.h"
#include "core/utils/json.h"

#include <QtCore/QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::testing {

struct PeerSyncEntity {
    QString entityType;
    QString entityId;
    qint64 rowVersion = 0;
    // The merged fields in the client's keys, with "id", "rowVersion" and
    // "deletedAt" kept current.
    OrderedJson snapshot = OrderedJson::object();
    std::optional<qint64> deletedAtMs{};
    // The device whose write made the entity what it is (a baseline's sender).
    QString originDeviceId{};
};

struct PeerSyncCommit {
    qint64 commitId = 0;
    QString entityType;
    QString entityId;
    QString operation;
    qint64 rowVersion = 0;
    std::optional<qint64> deletedAtMs{};
    QString originClientDeviceId;
    qint64 committedAtMs = 0;
    QString clientMutationId;
    // The entity's snapshot right after this commit.
    OrderedJson snapshot = OrderedJson::object();
};

// The account's restore: "NONE" until one starts, "STARTED" while its
// baseline arrives, "COMPLETED" once the library was replaced by it.
struct PeerRestoreState {
    QString status = QStringLiteral("NONE");
    std::optional<QString> restoreId{};
    std::optional<QString> initiatingDeviceId{};
    QString clientRestoreId{};
    // The generation the library moves to on completion.
    QString pendingGenerationId{};
    std::map<QString, qint64> expectedCounts{};
    std::map<std::pair<QString, QString>, PeerSyncEntity> baseline{};
    // The first answer to each baseline mutation id, given again to a resend.
    std::map<QString, OrderedJson> baselineResults{};
    int baselineRequests = 0;

    bool isInProgress() const;
};

// How the restore routes answer, for the client's hard cases.
struct PeerRestoreKnobs {
    // The start finds nothing to send: it moves the library to a new
    // generation at once and answers without a baseline.
    bool noBaselineNeeded = false;
    // The start's "status" while a baseline is needed (any spelling).
    QString startStatus = QStringLiteral("STARTED");
    // The success status of every restore answer (201 is a success too).
    int successStatus = 200;
    // A repeated start of the device's own running restore is refused as in
    // progress, as a server that is not idempotent there would.
    bool refuseRepeatedStart = false;
    // The next baseline result for this entity id is left out of the reply.
    std::optional<QString> dropResultForEntityId{};
};

struct PeerSyncAccount {
    QString generationId;
    qint64 lastCommitId = 0;
    std::vector<PeerSyncCommit> commits;
    std::map<std::pair<QString, QString>, PeerSyncEntity> entities;  // by (type, id)
    // The first final answer to each client mutation id, given again verbatim to a resend.
    std::map<QString, OrderedJson> resultsByMutationId;
    PeerRestoreState restore;
    // Finished restores by client restore id: a repeated start is answered again.
    std::map<QString, PeerRestoreState> completedRestores;
};

// A change made as another device would push it, through the same rules.
struct PeerRemoteMutation {
    QString deviceId;
    QString entityType;
    QString entityId;
    // "create", "update", "deleteEntity" or "setDirectConversationStatus".
    QString operation;
    OrderedJson changedFields = OrderedJson::object();
    // None: the entity's current row version (ignored for a create).
    std::optional<qint64> baseRowVersion{};
    // Empty: a fresh one.
    QString clientMutationId{};
};

// Replaces the answers of the next push requests, mutation by mutation. A
// mutation answered by a fault is not applied and its answer not kept, so a
// resend is judged afresh.
struct PeerPushResultFault {
    enum class Kind {
        retryable,  // retryableFailure with retryAfterAt, errorCode and errorMessage
        permanent,  // permanentFailure with errorCode and errorMessage
        missing,    // applied, but its result left out of the reply
        extra,      // applied, and a result for a mutation nobody sent added after it
        duplicate,  // applied, and its result given twice
    };
    Kind kind = Kind::retryable;
    // None: every mutation of the request.
    std::optional<QString> entityId{};
    std::optional<qint64> retryAfterAt{};
    // Without `retryAfterAt`: this long after each answer, on the peer's clock.
    std::optional<qint64> retryAfterMs{};
    QString errorCode{};
    QString errorMessage{};
    // Sent as the answer's "remoteSnapshot" and "resolvedRowVersion" when
    // given (any JSON, so hostile shapes can be tried).
    std::optional<OrderedJson> remoteSnapshot{};
    std::optional<qint64> resolvedRowVersion{};
    // How many push requests it applies to.
    int requests = 1;
};

// How the pull feed misbehaves, on every pull until cleared.
struct PeerFeedKnobs {
    // Each page's changes in a shuffled order (seeded, so a failure repeats).
    bool shuffled = false;
    // Every change of a page given twice.
    bool repeated = false;
    // Pages start this many commits before the position asked for, so they
    // repeat commits the client already has.
    qint64 regressBy = 0;
    // With `regressBy`: the page stops at the position asked for, holding
    // only old commits, and still says "hasMore".
    bool nothingNew = false;
    // The next this many pulls answer no changes with "hasMore": true.
    int emptyPagesSayingMore = 0;
};

struct PeerSyncAnswer {
    int status = 200;
    OrderedJson body = OrderedJson::object();
};

class CloudPeerSync {
public:
    explicit CloudPeerSync(const Clock& clock);

    // The account's state, made with a fresh generation on first use.
    PeerSyncAccount& account(const QString& accountId);
    const PeerSyncAccount* findAccount(const QString& accountId) const;
    const PeerSyncEntity* entity(const QString& accountId, const QString& entityType, const QString& entityId) const;
    QString generationId(const QString& accountId) { return account(accountId).generationId; }
    // Clients holding the old one are then told to reset their library.
    void setGenerationId(const QString& accountId, const QString& generationId);

    // Applies a change as another device; returns its result as a push would.
    OrderedJson applyAsDevice(const QString& accountId, PeerRemoteMutation mutation);

    void scriptPushResults(PeerPushResultFault fault) { pushFaults_.push_back(std::move(fault)); }
    void clearPushResultFaults() { pushFaults_.clear(); }
    // A deleted project or task takes its tasks or prompts with it, each
    // deleted by a commit of its own, as a service that keeps no orphans.
    void setCascadeDeletes(bool cascade) { cascadeDeletes_ = cascade; }
    // Writes "deletedAt" and "committedAt" as ISO-8601 text instead of integers.
    void setIsoTimestamps(bool iso) { isoTimestamps_ = iso; }

    // The routes' bodies, for an authenticated account.
    PeerSyncAnswer push(const QString& accountId, const QByteArray& body);
    PeerSyncAnswer pull(const QString& accountId, const QByteArray& body);
    // `query` as sent, percent-encoded.
    PeerSyncAnswer state(const QString& accountId, const QString& query);

    // The restore routes; `restoreId` decoded from its path segment.
    PeerSyncAnswer startRestore(const QString& accountId, const QByteArray& body);
    PeerSyncAnswer uploadBaseline(const QString& accountId, const QString& restoreId, const QByteArray& body);
    PeerSyncAnswer completeRestore(const QString& accountId, const QString& restoreId, const QByteArray& body);
    PeerRestoreKnobs& restoreKnobs() { return restoreKnobs_; }
    PeerFeedKnobs& feedKnobs() { return feedKnobs_; }
    void clearFeedKnobs() { feedKnobs_ = {}; }
    int restoreStartCount() const { return restoreStartCount_; }
    // Another device reset the cloud: its live entities, re-seeded under a new
    // generation (returned); clients of the old one are told to reset.
    QString resetAsAnotherDevice(const QString& accountId, const QString& deviceId);

private:
    struct Mutation {
        QString clientMutationId;
        QString accountId;
        QString deviceId;
        QString entityType;
        QString entityId;
        QString operation;
        OrderedJson changedFields;
        std::optional<qint64> baseRowVersion;
    };

    OrderedJson apply(PeerSyncAccount& account, const Mutation& mutation);
    // One mutation object with the ten keys in order; none when malformed.
    static std::optional<Mutation> readMutation(const OrderedJson& item);
    void appendCommit(PeerSyncAccount& account, const PeerSyncEntity& entity, const QString& operation,
                      const QString& deviceId, const QString& clientMutationId);
    PeerSyncAnswer restoreInProgressAnswer(const PeerSyncAccount& account) const;
    OrderedJson startAnswerBody(const PeerRestoreState& restore, bool baselineUploadRequired,
                                const QString& status) const;
    std::optional<PeerSyncAnswer> restoreRequestProblem(const PeerSyncAccount& account, const QString& restoreId,
                                                        const OrderedJson& body) const;
    // A delete takes the entity's tasks or prompts with it, as commits of their own.
    void deleteChildren(PeerSyncAccount& account, const PeerSyncEntity& parent, const QString& deviceId);
    OrderedJson timestamp(qint64 ms) const;
    OrderedJson changeJson(const PeerSyncCommit& commit) const;
    OrderedJson entitySnapshot(const PeerSyncEntity& entity) const;
    std::optional<PeerSyncAnswer> generationProblem(const PeerSyncAccount& account,
                                                    const OrderedJson& requestBody) const;

    const Clock& clock_;
    std::map<QString, PeerSyncAccount> accounts_;
    std::vector<PeerPushResultFault> pushFaults_;
    bool isoTimestamps_ = false;
    bool cascadeDeletes_ = false;
    PeerRestoreKnobs restoreKnobs_;
    PeerFeedKnobs feedKnobs_;
    quint32 shuffleSeed_ = 37;
    int restoreStartCount_ = 0;
    quint64 serial_ = 0;
};

}  // namespace corvane::testing
