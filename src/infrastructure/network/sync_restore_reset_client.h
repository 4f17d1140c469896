// Replaces the server's copy of the library with this one in three steps:
// start a restore, send the baseline in slices, complete it. Each request
// carries the signed-in session's token and is bounded on its own.
#pragma once

#include "core/utils/json.h"
#include "infrastructure/repositories/sync/sync_push_records.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane {

class JsonHttpClient;
class SyncAccessTokenProvider;

// The per-attempt bound of every restore-reset request.
inline constexpr qint64 kRestoreResetRequestTimeoutMs = 20'000;

struct RestoreResetStartResponse {
    // Kept as sent (not blank after trimming).
    QString restoreId{};
    QString syncGenerationId{};
    QString status{};
    bool baselineUploadRequired = false;

    // Throws JsonFormatError ("restore reset field \"restoreId\" must be a string.", ...).
    static RestoreResetStartResponse fromJson(const OrderedJson& value);
    bool operator==(const RestoreResetStartResponse&) const = default;
};

struct RestoreResetCompleteResponse {
    QString syncGenerationId{};

    static RestoreResetCompleteResponse fromJson(const OrderedJson& value);
    bool operator==(const RestoreResetCompleteResponse&) const = default;
};

struct RestoreResetStartRequest {
    QString clientRestoreId{};
    QString deviceId{};
    // In the order given ("projects", "conversations", "dialogs", "snippets").
    std::vector<std::pair<QString, qint64>> expectedCounts{};
    std::optional<QString> backupFingerprint{};
    std::optional<QString> backupCreatedAt{};
};

class SyncRestoreResetClient {
public:
    virtual ~SyncRestoreResetClient() = default;
    virtual QCoro::Task<RestoreResetStartResponse> startRestore(RestoreResetStartRequest request) = 0;
    virtual QCoro::Task<std::vector<SyncPushMutationResult>> uploadBaseline(
        QString restoreId, QString syncGenerationId, QString deviceId, std::vector<SyncPushMutationRequest> mutations) = 0;
    virtual QCoro::Task<RestoreResetCompleteResponse> completeRestore(QString restoreId, QString syncGenerationId,
                                                                      QString deviceId) = 0;
};

// An id that cannot stand as one path segment ("", "." or "..").
class RestoreResetIdError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The address of a restore's "baseline" or "complete": the start address
// without its last segment "start", then the id as one encoded segment and
// the child. Throws RestoreResetIdError.
QUrl restoreResetChildUri(const QUrl& startUri, const QString& restoreId, const QString& child);

// Reads a baseline reply like a push reply, with its own messages.
std::vector<SyncPushMutationResult> restoreBaselineResultsFromJson(const OrderedJson& value);

class HttpSyncRestoreResetClient final : public SyncRestoreResetClient {
public:
    // Takes its token from the session whatever the library's binding and
    // refreshes it only after a 401; any 2xx is a success. Both must outlive
    // the client; throws SyncClientAddressError for an address that is not
    // http(s) with a host.
    HttpSyncRestoreResetClient(JsonHttpClient& http, QUrl startUri, SyncAccessTokenProvider& session,
                               qint64 timeoutMs = kRestoreResetRequestTimeoutMs);

    QCoro::Task<RestoreResetStartResponse> startRestore(RestoreResetStartRequest request) override;
    QCoro::Task<std::vector<SyncPushMutationResult>> uploadBaseline(
        QString restoreId, QString syncGenerationId, QString deviceId,
        std::vector<SyncPushMutationRequest> mutations) override;
    QCoro::Task<RestoreResetCompleteResponse> completeRestore(QString restoreId, QString syncGenerationId,
                                                              QString deviceId) override;

private:
    JsonHttpClient* http_;
    QUrl startUri_;
    SyncAccessTokenProvider* session_;
    qint64 timeoutMs_;
};

}  // namespace corvane
