// The pull transport over HTTP: one page of the server's commit feed per
// request, with the bound library's token.
#pragma once

#include "infrastructure/repositories/sync/sync_pull_records.h"

#include <QtCore/QUrl>

namespace corvane {

class JsonHttpClient;
class SyncAccessTokenProvider;

class HttpSyncPullTransport final : public SyncPullTransport {
public:
    // Refreshes the token once after a 401 or 403. Both must outlive the
    // transport; throws SyncClientAddressError for an address that is not
    // http(s) with a host.
    HttpSyncPullTransport(JsonHttpClient& http, QUrl pullUri, SyncAccessTokenProvider& tokens, qint64 requestTimeoutMs);

    QCoro::Task<SyncPullResponse> pullChanges(SyncPullRequest request) override;

private:
    JsonHttpClient* http_;
    QUrl pullUri_;
    SyncAccessTokenProvider* tokens_;
    qint64 requestTimeoutMs_;
};

}  // namespace corvane
