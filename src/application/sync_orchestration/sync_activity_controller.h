// Counts the sync runs in flight, so views can show that syncing is going on
// (the sidebar's "Sync now" button turns while it is on). The orchestrator
// holds a ticket from begin() for each run from the moment it is asked for,
// the wait behind earlier runs included; "Sync now" holds one from its legal
// check on. A ticket lowers the count when the run ends, also when it fails.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace corvane {

class SyncActivityController;

// One tracked run: the count stays raised while the ticket lives. A ticket
// that outlives its controller does nothing.
class SyncRunTicket {
public:
    SyncRunTicket() = default;
    explicit SyncRunTicket(SyncActivityController* controller);
    SyncRunTicket(SyncRunTicket&& other) noexcept;
    SyncRunTicket& operator=(SyncRunTicket&& other) noexcept;
    SyncRunTicket(const SyncRunTicket&) = delete;
    SyncRunTicket& operator=(const SyncRunTicket&) = delete;
    ~SyncRunTicket();

    // Ends the run now; later calls do nothing.
    void end();

private:
    QPointer<SyncActivityController> controller_;
};

class SyncActivityController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(int activeRunCount READ activeRunCount NOTIFY activeRunCountChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY syncingChanged)

public:
    explicit SyncActivityController(QObject* parent = nullptr);

    int activeRunCount() const { return count_; }
    bool isSyncing() const { return count_ > 0; }

    // After dispose() a ticket counts nothing.
    [[nodiscard]] SyncRunTicket begin();
    // Runs the task as one tracked run.
    QCoro::Task<> track(QCoro::Task<> run);

    // The storage scope's end: nothing changes or notifies afterwards.
    void dispose() { disposed_ = true; }

signals:
    void activeRunCountChanged();
    // Only when syncing starts (the first run) or stops (the last one ends).
    void syncingChanged();

private:
    friend class SyncRunTicket;
    void raise();
    void lower();

    int count_ = 0;
    bool disposed_ = false;
};

}  // namespace corvane
