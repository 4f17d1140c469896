// The user's preferences: string and bool values under dotted keys, kept in
// one JSON file under the user's config folder (never inside the library's
// own folder, so preferences never travel in a backup). A change takes
// effect in memory at once; the file is written off the UI thread.
#pragma once

#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/lifetime_guard.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class PreferencesStore : public QObject {
    Q_OBJECT
public:
    // Loads the file at filePath; a missing or unreadable file starts empty.
    // A file that does not hold a JSON object (torn, edited by hand) is kept:
    // it is renamed to "preferences.damaged-<yyyyMMdd-HHmmss>.json" beside
    // it, with a warning in the log, and the store starts empty.
    explicit PreferencesStore(QString filePath, const Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Waits for the write in flight and writes what is still pending, so
    // nothing changed is lost when the process ends.
    ~PreferencesStore() override;

    // XDG_CONFIG_HOME/Corvane/preferences.json (or its platform equivalent).
    static QString defaultFilePath();

    // What a person is told when a setting they changed could not be written.
    static QString unsavedSettingMessage();

    const QString& filePath() const { return filePath_; }

    // A key that holds a value of the other type reads as absent.
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    bool contains(const QString& key) const;

    // Each change is in effect at once; the whole file is written atomically
    // on a pool thread once control returns to the event loop, every change
    // made until then in one write, and one write at a time, in order. The
    // future completes on this thread when the write carrying the change has
    // ended: false when it failed (a full disk included; the store logs
    // why). The file then keeps its previous content, and the value stays
    // set in memory.
    QFuture<bool> setString(const QString& key, const QString& value);
    QFuture<bool> setBool(const QString& key, bool value);
    QFuture<bool> remove(const QString& key);
    QFuture<bool> clear();

    // Blocks until every change made so far is written: waits for the write
    // in flight, then writes what is pending (or what a failed write left
    // out) on this thread. True when the file holds every change.
    bool flush();

private:
    struct InFlightWrite {
        quint64 number = 0;
        QFuture<QString> error;  // empty when written
        std::shared_ptr<QPromise<bool>> promise;
    };

    QFuture<bool> changed();
    void startWrite();
    static QCoro::Task<> awaitWrite(PreferencesStore* store, LifetimeToken alive, quint64 number,
                                    QFuture<QString> error);
    void finishWrite(quint64 number);
    bool completeInFlight();
    bool complete(QPromise<bool>* promise, const QString& error);
    void keepDamagedFile(const Clock& clock) const;

    QString filePath_;
    OrderedJson values_;
    // Changes no write has taken yet; they share one outcome.
    std::shared_ptr<QPromise<bool>> pending_;
    std::optional<InFlightWrite> inFlight_;
    quint64 writesStarted_ = 0;
    bool lastWriteFailed_ = false;
    LifetimeGuard guard_;
};

// Calls onUnsaved on this thread when `written` ends false, unless context
// is gone by then: how a setting that stays in effect but could not be
// written reaches the person.
void whenUnsaved(QFuture<bool> written, QObject* context, std::function<void()> onUnsaved);

}  // namespace corvane
