// The editor's view of the foreground auto-sync: it asks for a push after a
// lifecycle boundary, and learns whether a sync endpoint is configured at all
// (without one, typing records no prompt mutations). The sync orchestration
// provides the real dispatcher; the disabled one does nothing.
#pragma once

#include <qcoro/qcorotask.h>

namespace corvane {

class ForegroundAutoSyncDispatcher {
public:
    virtual ~ForegroundAutoSyncDispatcher() = default;
    virtual QCoro::Task<> flushNowIfNeeded() = 0;
    // False for the dispatcher of a workspace without a sync endpoint.
    virtual bool isEnabled() const = 0;
    // Called when the workspace scope is torn down.
    virtual void dispose() {}
};

class DisabledForegroundAutoSyncDispatcher final : public ForegroundAutoSyncDispatcher {
public:
    QCoro::Task<> flushNowIfNeeded() override { co_return; }
    bool isEnabled() const override { return false; }
};

}  // namespace corvane
