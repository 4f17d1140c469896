// The server's view of the signed-in account's library (its generation,
// whether it holds anything, a restore under way), asked before every run
// and by the restore and repair services.
#pragma once

#include "core/utils/json.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class JsonHttpClient;
class SyncAccessTokenProvider;

struct SyncVisibleEntityCounts {
    qint64 projects = 0;
    qint64 conversations = 0;
    qint64 dialogs = 0;
    qint64 snippets = 0;

    // Throws JsonFormatError ("sync visible counts must be a JSON object.", ...).
    static SyncVisibleEntityCounts fromJson(const OrderedJson& value);
    bool operator==(const SyncVisibleEntityCounts&) const = default;
};

struct SyncStateRestoreInfo {
    QString status{};
    std::optional<QString> restoreId{};
    // Kept so that a device can tell its own unfinished restore from another's.
    std::optional<QString> initiatingDeviceId{};

    // False for "NONE" and "COMPLETED" in any case with blanks around them.
    bool isInProgress() const;
    static SyncStateRestoreInfo fromJson(const OrderedJson& value);
    bool operator==(const SyncStateRestoreInfo&) const = default;
};

struct SyncStateBootstrapResponse {
    // Any text, an empty one too.
    QString activeGenerationId{};
    std::optional<qint64> latestCommitId{};
    bool isPristine = false;
    bool hasCloudHistory = false;
    SyncVisibleEntityCounts visibleCounts{};
    SyncStateRestoreInfo restore{};
    QString requiredAction{};

    // Throws JsonFormatError with the field's message
    // ("sync state field \"isPristine\" must be a boolean.", ...).
    static SyncStateBootstrapResponse fromJson(const OrderedJson& value);
    bool operator==(const SyncStateBootstrapResponse&) const = default;
};

class SyncStateBootstrapClient {
public:
    virtual ~SyncStateBootstrapClient() = default;
    // The trimmed id goes along as "clientGenerationId" unless it is blank.
    virtual QCoro::Task<SyncStateBootstrapResponse> fetchState(std::optional<QString> clientGenerationId) = 0;
};

class HttpSyncStateBootstrapClient final : public SyncStateBootstrapClient {
public:
    // Takes its token from the session whatever the library's binding, and
    // refreshes it only after a 401. Both must outlive the client; throws
    // SyncClientAddressError for an address that is not http(s) with a host.
    HttpSyncStateBootstrapClient(JsonHttpClient& http, QUrl stateUri, SyncAccessTokenProvider& session,
                                 qint64 timeoutMs);

    QCoro::Task<SyncStateBootstrapResponse> fetchState(std::optional<QString> clientGenerationId) override;

private:
    JsonHttpClient* http_;
    QUrl stateUri_;
    SyncAccessTokenProvider* session_;
    qint64 timeoutMs_;
};

}  // namespace corvane
