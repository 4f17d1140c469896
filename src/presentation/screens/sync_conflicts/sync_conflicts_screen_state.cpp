/*
 * Runs the alerts page as coroutines around one shown flag: show opens the page, starts a load and
 * stays suspended until close, dispose or the destructor finishes its promise. Two counters guard
 * what resumes after an await: loadGeneration_ lets only the latest load fill the list, and
 * session_ lets an acknowledge or open act only on the opening it began in. The busy sets track
 * running commands and reach the cards through publishBusy.
 */
#include "presentation/screens/sync_conflicts/sync_conflicts_screen_state.h"

#include "core/utils/detached_task.h"
#include "presentation/screens/sync_conflicts/sync_conflict_list_model.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtCore/QFuture>
#include <QtCore/QPointer>
#include <qcoro/qcorofuture.h>

namespace corvane {

SyncConflictsScreenState::SyncConflictsScreenState(SyncConflictService* service, AppToastController* toasts,
                                                   QObject* parent)
    : QObject(parent),
      service_(service),
      toasts_(toasts ? toasts : &AppToastController::instance()),
      alerts_(std::make_unique<SyncConflictListModel>())
{
}

// Defined here because the unique_ptr needs the complete SyncConflictListModel, which the header
// only declares. Finishing the promise lets a pending show end; it reads no member after its
// await.
SyncConflictsScreenState::~SyncConflictsScreenState()
{
    finishWaiting();
}

QString SyncConflictsScreenState::emptyMessage() const
{
    return QStringLiteral("Conversation and prompt conflicts are kept automatically as separate copies. Sync alerts "
                          "appear only when automatic handling needs attention.");
}

QCoro::Task<> SyncConflictsScreenState::show()
{
    if (disposed_) {
        co_return;
    }
    // Completes an earlier show that still waits, since its promise is replaced below.
    finishWaiting();
    ++session_;
    acknowledging_.clear();
    opening_.clear();
    publishBusy();
    shown_ = true;
    auto waiting = std::make_shared<QPromise<void>>();
    waiting->start();
    // Stored before shownChanged is emitted, so a slot that closes the page at once finds the
    // promise to finish.
    waiting_ = waiting;
    emit shownChanged();
    runDetached(reload(), QStringLiteral("sync alerts"));
    QFuture<void> closed = waiting->future();
    co_await closed;
}

void SyncConflictsScreenState::close()
{
    if (!shown_) {
        return;
    }
    shown_ = false;
    ++session_;
    acknowledging_.clear();
    opening_.clear();
    publishBusy();
    emit shownChanged();
    finishWaiting();
}

void SyncConflictsScreenState::dispose()
{
    // Set before close, so a slot on shownChanged cannot open the page again.
    disposed_ = true;
    close();
    finishWaiting();
}

void SyncConflictsScreenState::finishWaiting()
{
    // Emptying waiting_ before finish makes a second call do nothing, and a show started in
    // response keeps its own new promise.
    if (std::shared_ptr<QPromise<void>> waiting = std::exchange(waiting_, nullptr)) {
        waiting->finish();
    }
}

void SyncConflictsScreenState::setPhase(Phase phase, QString errorText)
{
    if (phase_ == phase && errorText_ == errorText) {
        return;
    }
    phase_ = phase;
    errorText_ = std::move(errorText);
    emit phaseChanged();
}

void SyncConflictsScreenState::publishBusy()
{
    alerts_->setBusy(acknowledging_, opening_);
}

void SyncConflictsScreenState::retry()
{
    runDetached(reload(), QStringLiteral("sync alerts"));
}

QCoro::Task<> SyncConflictsScreenState::reload()
{
    if (!shown_) {
        co_return;
    }
    const QPointer<SyncConflictsScreenState> alive(this);
    // If load 2 starts while load 1 still waits, load 1 later finds 1 against 2 and drops its
    // result, even when it returns last.
    const int generation = ++loadGeneration_;
    setPhase(Phase::loading);
    std::vector<ConflictStagingEntry> entries;
    QString failure;
    bool failed = false;
    if (service_) {
        try {
            entries = co_await service_->listUnresolvedConflicts();
        } catch (const std::exception& e) {
            // Only locals are written before the alive check, as this object may be gone after the
            // await.
            failed = true;
            failure = QString::fromUtf8(e.what());
        }
    }
    // Only the newest load shows; the page may have closed meanwhile.
    if (!alive || generation != loadGeneration_) {
        co_return;
    }
    if (failed) {
        alerts_->setEntries({});
        setPhase(Phase::failed, failure);
        co_return;
    }
    // Read before the move empties the vector. The rows go in before the phase changes, so a
    // listener to phaseChanged finds the list filled.
    const bool empty = entries.empty();
    alerts_->setEntries(std::move(entries));
    setPhase(empty ? Phase::empty : Phase::list);
}

void SyncConflictsScreenState::acknowledge(const QString& entryId)
{
    runDetached(acknowledgeConflict(entryId), QStringLiteral("sync alerts acknowledge"));
}

void SyncConflictsScreenState::openAffectedItem(const QString& entryId)
{
    runDetached(openAffectedItemOf(entryId), QStringLiteral("sync alerts open"));
}

// The id is taken by value because the coroutine can outlast the caller's string. An entry busy
// with either command refuses both.
QCoro::Task<> SyncConflictsScreenState::acknowledgeConflict(QString entryId)
{
    if (!service_ || acknowledging_.contains(entryId) || opening_.contains(entryId)) {
        co_return;
    }
    const std::optional<ConflictStagingEntry> entry = alerts_->entry(entryId);
    if (!entry) {
        co_return;
    }
    const QPointer<SyncConflictsScreenState> alive(this);
    // Opened as session 1, closed (2) and opened again (3), the page ignores a reply that belongs
    // to 1.
    const int session = session_;
    const auto stillOpen = [&] { return alive && session == session_; };
    acknowledging_.insert(entryId);
    publishBusy();
    try {
        co_await service_->acknowledgeConflict(*entry);
    } catch (...) {
        if (stillOpen()) {
            acknowledging_.remove(entryId);
            publishBusy();
        }
        throw;
    }
    if (!stillOpen()) {
        co_return;
    }
    // The card stays busy until the reload has started; the reload then
    // replaces the list.
    runDetached(reload(), QStringLiteral("sync alerts"));
    acknowledging_.remove(entryId);
    publishBusy();
}

QCoro::Task<> SyncConflictsScreenState::openAffectedItemOf(QString entryId)
{
    if (!service_ || acknowledging_.contains(entryId) || opening_.contains(entryId)) {
        co_return;
    }
    const std::optional<ConflictStagingEntry> entry = alerts_->entry(entryId);
    if (!entry) {
        co_return;
    }
    const QPointer<SyncConflictsScreenState> alive(this);
    const int session = session_;
    const auto stillOpen = [&] { return alive && session == session_; };
    opening_.insert(entryId);
    publishBusy();
    SyncConflictOpenOutcome outcome;
    try {
        outcome = co_await service_->openAffectedItem(*entry);
    } catch (...) {
        if (stillOpen()) {
            opening_.remove(entryId);
            publishBusy();
        }
        throw;
    }
    if (!stillOpen()) {
        co_return;
    }
    if (!outcome.opened) {
        toasts_->show(outcome.message.value_or(QStringLiteral("Unable to open the affected item.")));
        opening_.remove(entryId);
        publishBusy();
        co_return;
    }
    // This also clears opening_ and publishes it, so the mark needs no removal here.
    close();
}

}  // namespace corvane
