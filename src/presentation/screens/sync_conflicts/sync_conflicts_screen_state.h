// The "Sync alerts" page over the workspace: the staged conflicts the sync
// engine did not settle by itself, each with what it concerns and both
// sides' data, to acknowledge or to open. Loaded when it opens, on "Retry"
// and after each acknowledgement; it does not follow the database.
#pragma once

#include "application/services/sync_conflict_service.h"

#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QSet>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

Q_MOC_INCLUDE("presentation/screens/sync_conflicts/sync_conflict_list_model.h")

namespace corvane {

class AppToastController;
class SyncConflictListModel;

class SyncConflictsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace screen")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    // Exactly one of the four is true while the page is shown.
    Q_PROPERTY(bool loading READ loading NOTIFY phaseChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY phaseChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY phaseChanged)
    Q_PROPERTY(bool listed READ listed NOTIFY phaseChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY phaseChanged)
    Q_PROPERTY(corvane::SyncConflictListModel* alerts READ alerts CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString errorTitle READ errorTitle CONSTANT)
    Q_PROPERTY(QString retryLabel READ retryLabel CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(QString withheldHint READ withheldHint CONSTANT)
    Q_PROPERTY(QString openLabel READ openLabel CONSTANT)
    Q_PROPERTY(QString acknowledgeLabel READ acknowledgeLabel CONSTANT)
    Q_PROPERTY(QString backToolTip READ backToolTip CONSTANT)

public:
    enum class Phase { loading, failed, empty, list };

    // Without a service (no conflict store) the page shows no alerts.
    explicit SyncConflictsScreenState(SyncConflictService* service, AppToastController* toasts = nullptr,
                                      QObject* parent = nullptr);
    ~SyncConflictsScreenState() override;

    bool shown() const { return shown_; }
    Phase phase() const { return phase_; }
    bool loading() const { return phase_ == Phase::loading; }
    bool failed() const { return phase_ == Phase::failed; }
    bool empty() const { return phase_ == Phase::empty; }
    bool listed() const { return phase_ == Phase::list; }
    QString errorText() const { return errorText_; }
    SyncConflictListModel* alerts() const { return alerts_.get(); }
    QString title() const { return QStringLiteral("Sync alerts"); }
    QString errorTitle() const { return QStringLiteral("Unable to load sync alerts"); }
    QString retryLabel() const { return QStringLiteral("Retry"); }
    QString emptyTitle() const { return QStringLiteral("No sync alerts"); }
    QString emptyMessage() const;
    QString withheldHint() const { return QStringLiteral("Remote snapshot was not included with this push result."); }
    QString openLabel() const { return QStringLiteral("Open affected item"); }
    QString acknowledgeLabel() const { return QStringLiteral("Acknowledge"); }
    QString backToolTip() const { return QStringLiteral("Back"); }

    // Opens the page and loads it; completes when it closes.
    QCoro::Task<> show();
    Q_INVOKABLE void close();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void acknowledge(const QString& entryId);
    Q_INVOKABLE void openAffectedItem(const QString& entryId);
    void dispose();

    // The commands as awaitable tasks (tests await them).
    QCoro::Task<> reload();
    QCoro::Task<> acknowledgeConflict(QString entryId);
    QCoro::Task<> openAffectedItemOf(QString entryId);

signals:
    void shownChanged();
    void phaseChanged();

private:
    void setPhase(Phase phase, QString errorText = {});
    void publishBusy();
    void finishWaiting();

    SyncConflictService* service_;
    AppToastController* toasts_;
    std::unique_ptr<SyncConflictListModel> alerts_;
    std::shared_ptr<QPromise<void>> waiting_;
    QSet<QString> acknowledging_;
    QSet<QString> opening_;
    Phase phase_ = Phase::loading;
    QString errorText_;
    // Each opening is one session: work of an earlier one ends silently.
    int session_ = 0;
    int loadGeneration_ = 0;
    bool shown_ = false;
    bool disposed_ = false;
};

}  // namespace corvane
