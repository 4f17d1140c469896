// The push transport over HTTP: one batch of outbox rows per request, under
// the account's sync generation, with the bound library's token.
#pragma once

#include "infrastructure/repositories/sync/sync_push_records.h"

#include <QtCore/QUrl>

namespace corvane {

class JsonHttpClient;
class SyncAccessTokenProvider;

// Reads a push reply: an object whose "results" list holds one result per
// mutation, in the reply's order. Throws JsonFormatError.
std::vector<SyncPushMutationResult> syncPushResultsFromJson(const OrderedJson& value);

class HttpSyncPushTransport final : public SyncPushTransport {
public:
    // Refreshes the token once after a 401 or 403. Both must outlive the
    // transport; throws SyncClientAddressError for an address that is not
    // http(s) with a host.
    HttpSyncPushTransport(JsonHttpClient& http, QUrl pushUri, SyncAccessTokenProvider& tokens, qint64 requestTimeoutMs);

    QCoro::Task<std::vector<SyncPushMutationResult>> pushMutationsForGeneration(
        std::vector<SyncPushMutationRequest> mutations, QString syncGenerationId) override;

private:
    JsonHttpClient* http_;
    QUrl pushUri_;
    SyncAccessTokenProvider* tokens_;
    qint64 requestTimeoutMs_;
};

}  // namespace corvane
