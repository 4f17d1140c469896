// Where the workspace view-state document lives between runs, and the
// controller that holds the current document and writes it.
//
// The document is one JSON text under "workspace.viewState.default" in the
// user's preferences. The controller's update() debounces a write by 180 ms,
// but the workspace always follows an update with flush(), so every persist
// writes at once and nothing else (scrolling, typing) writes the document.
#pragma once

#include "core/utils/clock.h"
#include "presentation/screens/workspace/workspace_view_state.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace corvane {

class PreferencesStore;

class WorkspaceViewPreferencesStore {
public:
    virtual ~WorkspaceViewPreferencesStore() = default;
    // The stored bundle; an empty one when nothing usable is stored. Never fails.
    virtual QCoro::Task<WorkspaceViewStateBundle> read() = 0;
    // Replaces the whole document. Throws when it could not be stored.
    virtual QCoro::Task<> write(WorkspaceViewStateBundle bundle) = 0;
};

class SharedPreferencesWorkspaceViewPreferencesStore final : public WorkspaceViewPreferencesStore {
public:
    // "workspace.viewState." + the namespace's UTF-8 bytes in URL-safe Base64
    // with padding, or "workspace.viewState.default" for a blank namespace.
    static QString storageKeyForNamespace(const QString& nameSpace);

    // The preferences must outlive this store.
    explicit SharedPreferencesWorkspaceViewPreferencesStore(PreferencesStore& preferences,
                                                            const QString& nameSpace = QString());

    const QString& storageKey() const { return storageKey_; }

    // A text that is not JSON or not an object reads as an empty bundle and
    // is left as it is until the next write replaces it.
    QCoro::Task<WorkspaceViewStateBundle> read() override;
    QCoro::Task<> write(WorkspaceViewStateBundle bundle) override;

private:
    PreferencesStore& preferences_;
    QString storageKey_;
};

class WorkspaceViewStateController {
public:
    static constexpr qint64 saveDebounceMs = 180;

    // The store and the timer factory must outlive the controller.
    WorkspaceViewStateController(WorkspaceViewPreferencesStore& store, TimerFactory& timers);
    ~WorkspaceViewStateController();
    WorkspaceViewStateController(const WorkspaceViewStateController&) = delete;
    WorkspaceViewStateController& operator=(const WorkspaceViewStateController&) = delete;

    const WorkspaceViewStateBundle& current() const { return current_; }
    bool hasPendingSave() const;

    // Reads the stored bundle and takes it unless an update came first; gives
    // whether it replaced the current one.
    QCoro::Task<bool> restore();
    // Takes the bundle when it differs from the current one and schedules a
    // save; gives whether it differed.
    bool update(const WorkspaceViewStateBundle& bundle);
    // Cancels a pending save and writes the current bundle now.
    QCoro::Task<> flush();
    // Cancels a pending save; nothing is written.
    void dispose();

private:
    void onSaveTimer();

    WorkspaceViewPreferencesStore& store_;
    std::unique_ptr<AppTimer> saveTimer_;
    WorkspaceViewStateBundle current_;
    bool hasLocalChanges_ = false;
};

}  // namespace corvane
