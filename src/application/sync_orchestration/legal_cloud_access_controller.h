// Whether this account may use the cloud now: asks the server for the legal
// status, sends an agreement given on this computer when the server wants
// one, and remembers an allowed answer for a day per account. A sync request
// refused for the terms makes later unforced checks answer at once.
#pragma once

#include "core/utils/clock.h"
#include "core/utils/lifetime_guard.h"
#include "core/utils/single_flight.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace corvane {

class AuthSessionManager;
class LocalLegalAcceptanceController;
class SyncLegalAcceptanceRequiredException;

enum class LegalCloudAccessDisposition { allowed, acceptanceRequired, statusUnavailable };

struct LegalCloudAccessResult {
    LegalCloudAccessDisposition disposition = LegalCloudAccessDisposition::allowed;
    // What led to it, with its text for comparing and showing.
    std::exception_ptr error{};
    QString errorMessage{};

    // Same disposition and an equal error (compared by its text).
    bool sameAs(const LegalCloudAccessResult& other) const;
};

class LegalCloudAccessController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAllowedCacheLifetimeMs = 86'400'000;

    // Both collaborators must outlive the controller.
    LegalCloudAccessController(LocalLegalAcceptanceController& localAcceptance, AuthSessionManager& session,
                               const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~LegalCloudAccessController() override;

    const LegalCloudAccessResult& currentResult() const { return result_; }

    // Concurrent callers share one server request.
    QCoro::Task<LegalCloudAccessResult> checkCloudAccess(bool forceRefresh = false);
    QCoro::Task<LegalCloudAccessResult> acceptCurrentLegalDocuments();
    void markAcceptanceRequired(const SyncLegalAcceptanceRequiredException& error);

    void dispose();

signals:
    void changed();

private:
    QCoro::Task<LegalCloudAccessResult> runCheck();
    // None when there is no matching local agreement to send.
    QCoro::Task<std::optional<LegalCloudAccessResult>> replayLocalAcceptance();
    LegalCloudAccessResult setAllowedResult();
    LegalCloudAccessResult setResult(LegalCloudAccessResult result);
    bool hasFreshAllowedCache() const;
    void clearAllowedCache();

    LocalLegalAcceptanceController& localAcceptance_;
    AuthSessionManager& session_;
    const Clock& clock_;
    LegalCloudAccessResult result_;
    SingleFlight<LegalCloudAccessResult> checkFlight_;
    std::optional<QString> cachedAccountId_;
    std::optional<qint64> allowedUntilMs_;
    bool disposed_ = false;
    LifetimeGuard guard_;
};

}  // namespace corvane
