/*
 * Keeps the workspace view document in memory and moves it to and from one preferences key as JSON
 * text. The controller takes the stored bundle in restore(), replaces its own copy in update(),
 * and hands that copy to the store either when the debounce timer fires or at once in flush().
 * Reading falls back to an empty bundle, while a failed write throws to whoever awaits it.
 */
#include "presentation/screens/workspace/workspace_view_state_store.h"

#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "infrastructure/preferences/preferences_store.h"

#include <stdexcept>

namespace corvane {

QString SharedPreferencesWorkspaceViewPreferencesStore::storageKeyForNamespace(const QString& nameSpace)
{
    const QString prefix = QStringLiteral("workspace.viewState.");
    if (nameSpace.trimmed().isEmpty()) {
        return prefix + QStringLiteral("default");
    }
    // Encodes the untrimmed name, so "a" gives "workspace.viewState.YQ==" and " a" another key.
    // Padded Base64 has a length divisible by four, so no name can encode to the seven letters of
    // "default".
    return prefix + QString::fromLatin1(nameSpace.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

SharedPreferencesWorkspaceViewPreferencesStore::SharedPreferencesWorkspaceViewPreferencesStore(
    PreferencesStore& preferences, const QString& nameSpace)
    : preferences_(preferences), storageKey_(storageKeyForNamespace(nameSpace))
{
}

QCoro::Task<WorkspaceViewStateBundle> SharedPreferencesWorkspaceViewPreferencesStore::read()
{
    const std::optional<QString> text = preferences_.getString(storageKey_);
    if (!text || text->isEmpty()) {
        co_return WorkspaceViewStateBundle{};
    }
    try {
        const std::optional<OrderedJson> json = tryParseJson(text->toUtf8());
        if (!json || !json->is_object()) {
            co_return WorkspaceViewStateBundle{};
        }
        co_return WorkspaceViewStateBundle::fromJson(*json);
    } catch (const std::exception&) {
        // Whatever the stored text holds, the workspace starts from a clean view.
        co_return WorkspaceViewStateBundle{};
    }
}

QCoro::Task<> SharedPreferencesWorkspaceViewPreferencesStore::write(WorkspaceViewStateBundle bundle)
{
    // Copied now: the store must not be touched after the suspension.
    const std::string path = preferences_.filePath().toStdString();
    // Bound first: g++ 12 may destroy temporaries of a co_await expression twice.
    const QFuture<bool> written = preferences_.setString(storageKey_, QString::fromUtf8(dumpJson(bundle.toJson())));
    if (!co_await written) {
        throw std::runtime_error("Could not save the workspace view to " + path);
    }
}

WorkspaceViewStateController::WorkspaceViewStateController(WorkspaceViewPreferencesStore& store, TimerFactory& timers)
    : store_(store), saveTimer_(timers.createTimer(true))
{
    // The timer is its own context object and belongs to the controller, so the connection cannot
    // outlive the captured this.
    QObject::connect(saveTimer_.get(), &AppTimer::timeout, saveTimer_.get(), [this] { onSaveTimer(); });
}

WorkspaceViewStateController::~WorkspaceViewStateController()
{
    dispose();
}

bool WorkspaceViewStateController::hasPendingSave() const
{
    return saveTimer_->isActive();
}

QCoro::Task<bool> WorkspaceViewStateController::restore()
{
    WorkspaceViewStateBundle stored = co_await store_.read();
    // An update made while the read was under way is newer than the file.
    if (hasLocalChanges_ || stored == current_) {
        co_return false;
    }
    current_ = std::move(stored);
    co_return true;
}

bool WorkspaceViewStateController::update(const WorkspaceViewStateBundle& bundle)
{
    if (bundle == current_) {
        return false;
    }
    // Never cleared: from the first differing update on, restore() keeps the bundle in memory.
    hasLocalChanges_ = true;
    current_ = bundle;
    // Each change restarts the wait: with no flush between, updates at 0 and 100 ms lead to one
    // write, at 280 ms.
    saveTimer_->stop();
    saveTimer_->start(saveDebounceMs);
    return true;
}

QCoro::Task<> WorkspaceViewStateController::flush()
{
    // Without the stop, the timer would later write the same bundle a second time.
    saveTimer_->stop();
    co_await store_.write(current_);
}

void WorkspaceViewStateController::dispose()
{
    saveTimer_->stop();
}

void WorkspaceViewStateController::onSaveTimer()
{
    runDetached(store_.write(current_), QStringLiteral("workspace view state save"));
}

}  // namespace corvane
