// The sync run's only way to push one batch of the outbox or to pull the
// server's feed. Each checks the sync identity, the legal status (without
// asking the server again when it already said no) and the token first, and
// turns the server's typed refusals into dispositions; every other failure
// reaches the caller. The disabled ones stand in when no address is set.
#pragma once

#include "application/services/local_sync_pull_service.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/repositories/sync/sync_push_records.h"

#include <QtCore/QFuture>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class LegalCloudAccessController;
class LocalSyncPushService;
class SyncAccessTokenProvider;
class SyncPushContextProvider;

enum class ForegroundSyncPushDisposition {
    pushed,
    skippedMissingContext,
    skippedMissingToken,
    blockedLegalAcceptanceRequired,
    blockedLegalStatusUnavailable,
    blockedGenerationMismatch,
};

enum class ForegroundSyncPullDisposition {
    pulled,
    skippedMissingContext,
    skippedMissingToken,
    skippedNotConfigured,
    blockedLegalAcceptanceRequired,
    blockedLegalStatusUnavailable,
    blockedGenerationMismatch,
};

// Why a pull was asked for; the pull is the same for each.
enum class SyncPullTrigger { startup, resume, afterPush, manual };

struct ForegroundSyncPushOutcome {
    ForegroundSyncPushDisposition disposition = ForegroundSyncPushDisposition::skippedMissingContext;
    // Only with pushed.
    std::optional<LocalSyncPushResult> result{};
};

struct ForegroundSyncPullOutcome {
    ForegroundSyncPullDisposition disposition = ForegroundSyncPullDisposition::skippedNotConfigured;
    // Only with pulled.
    std::optional<LocalSyncPullResult> result{};
};

class ForegroundSyncPushCoordinator {
public:
    virtual ~ForegroundSyncPushCoordinator() = default;
    // One batch per call.
    virtual QCoro::Task<ForegroundSyncPushOutcome> pushNowIfConfigured(bool ignoreRetryAfter) = 0;
};

class ForegroundSyncPullCoordinator {
public:
    virtual ~ForegroundSyncPullCoordinator() = default;
    virtual QCoro::Task<ForegroundSyncPullOutcome> pullNowIfConfigured(SyncPullTrigger trigger) = 0;
};

// What both real coordinators check before they go to the server. All
// belong to the storage scope and outlive the coordinators.
struct ForegroundSyncGate {
    SyncPushContextProvider* context = nullptr;
    SyncAccessTokenProvider* tokens = nullptr;
    LegalCloudAccessController* legal = nullptr;
};

class LocalSyncForegroundPushCoordinator final : public ForegroundSyncPushCoordinator {
public:
    LocalSyncForegroundPushCoordinator(LocalSyncPushService& push, ForegroundSyncGate gate);
    QCoro::Task<ForegroundSyncPushOutcome> pushNowIfConfigured(bool ignoreRetryAfter) override;

private:
    LocalSyncPushService& push_;
    ForegroundSyncGate gate_;
    LifetimeGuard guard_;
};

// One pull at a time: a caller that arrives during a pull gets the outcome
// of one more full pull after it, so a change it knows of is not missed.
class LocalForegroundSyncPullCoordinator final : public ForegroundSyncPullCoordinator {
public:
    static constexpr int kPageLimit = 200;

    LocalForegroundSyncPullCoordinator(LocalSyncPullService& pull, ForegroundSyncGate gate);
    ~LocalForegroundSyncPullCoordinator() override;
    QCoro::Task<ForegroundSyncPullOutcome> pullNowIfConfigured(SyncPullTrigger trigger) override;

private:
    struct Flight;
    QCoro::Task<ForegroundSyncPullOutcome> pullOnce();

    LocalSyncPullService& pull_;
    ForegroundSyncGate gate_;
    std::shared_ptr<Flight> flight_;
};

class DisabledForegroundSyncPushCoordinator final : public ForegroundSyncPushCoordinator {
public:
    QCoro::Task<ForegroundSyncPushOutcome> pushNowIfConfigured(bool ignoreRetryAfter) override;
};

class DisabledForegroundSyncPullCoordinator final : public ForegroundSyncPullCoordinator {
public:
    QCoro::Task<ForegroundSyncPullOutcome> pullNowIfConfigured(SyncPullTrigger trigger) override;
};

}  // namespace corvane
