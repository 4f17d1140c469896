// Where the sync clients take their bearer token from: the session manager
// itself, or the storage scope's guarded provider that gives one only while
// the library is bound to the signed-in account.
#pragma once

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class SyncAccessTokenProvider {
public:
    virtual ~SyncAccessTokenProvider() = default;
    // None means no token this time; callers skip their step.
    virtual QCoro::Task<std::optional<QString>> getAccessToken() = 0;
    virtual QCoro::Task<std::optional<QString>> refreshAccessToken() = 0;
};

}  // namespace corvane
