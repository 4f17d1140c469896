/*
 * Turns the callback-style jobs of QtKeychain into coroutines with a time limit. Reading, writing
 * and deleting each build a job and hand it to runJob, which starts it and waits through
 * finishesWithin. A job that answers in time yields an outcome, which the operation either accepts
 * or passes to raiseFailure to be logged and thrown; one that does not answer ends in an exception
 * straight from runJob. A missing entry is a normal answer when reading or deleting.
 */
#include "infrastructure/preferences/secure_value_store.h"

#include "core/utils/app_logger.h"

#include <qt6keychain/keychain.h>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace corvane {

namespace {

const QString kCategory = QStringLiteral("sync");

// Gives the name that goes into the log and the thrown error. The switch has no default, so a
// compiler can warn about an enumerator it does not list; such a value ends up as "OtherError".
QString codeName(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return QStringLiteral("NoError");
    case QKeychain::EntryNotFound:
        return QStringLiteral("EntryNotFound");
    case QKeychain::CouldNotDeleteEntry:
        return QStringLiteral("CouldNotDeleteEntry");
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("AccessDeniedByUser");
    case QKeychain::AccessDenied:
        return QStringLiteral("AccessDenied");
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("NoBackendAvailable");
    case QKeychain::NotImplemented:
        return QStringLiteral("NotImplemented");
    case QKeychain::OtherError:
        break;
    }
    return QStringLiteral("OtherError");
}

// A copy of the job's answer, needed because the job deletes itself after finishing and may be
// gone when the waiting coroutine resumes. The text is filled only by a successful read.
struct KeychainOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QString text;
};

// Runs one job to its end or to the time-out. The job deletes itself once it
// finishes, also when nobody waits for it any more.
QCoro::Task<KeychainOutcome> runJob(QKeychain::Job* job, QString operation, QString key, TimerFactory* timers,
                                    qint64 timeoutMs, std::shared_ptr<bool> timeoutLogged)
{
    job->setAutoDelete(true);
    // Never a plaintext copy in a settings file when the keyring is missing.
    job->setInsecureFallback(false);
    job->setKey(key);
    // Shared with the handler below: after a time-out this coroutine has ended, yet the job may
    // still finish and write to both objects.
    auto outcome = std::make_shared<KeychainOutcome>();
    auto answered = std::make_shared<QPromise<void>>();
    QFuture<void> finished = answered->future();
    answered->start();
    // Connected before the start: a job without a backend may finish inside start().
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome, answered](QKeychain::Job* done) {
        outcome->error = done->error();
        outcome->message = done->errorString();
        // The cast gives null for write and delete jobs, and NoError is zero, so only a read that
        // succeeded takes its text.
        if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(done); reading && !outcome->error) {
            outcome->text = reading->textData();
        }
        // Finished last, so whoever waits on the future finds the outcome complete.
        answered->finish();
    });
    job->start();
    // A time-out ends the waiting, not the job: a slow write or delete may still take effect after
    // the caller has seen the error.
    const bool inTime = co_await finishesWithin(finished, timers, timeoutMs);
    if (!inTime) {
        // The flag is shared between calls, so a store that stays silent is logged once, while
        // each call that times out still throws.
        if (!*timeoutLogged) {
            *timeoutLogged = true;
            AppLogger::instance().warning(QStringLiteral("secure session store did not answer in time"), kCategory,
                                          {{QStringLiteral("operation"), operation},
                                           {QStringLiteral("key"), key},
                                           {QStringLiteral("timeoutMs"), timeoutMs}});
        }
        throw SecureStorageUnavailableError(QStringLiteral("The secret store did not answer in time."),
                                            QStringLiteral("Timeout"));
    }
    co_return *outcome;
}

// Logs a platform failure (never the value) and turns it into the error callers see.
[[noreturn]] void raiseFailure(const KeychainOutcome& outcome, const QString& operation, const QString& key)
{
    const QString code = codeName(outcome.error);
    AppLogger::instance().error(QStringLiteral("secure session store platform failure"), kCategory,
                                AppLogValue(outcome.message),
                                {{QStringLiteral("operation"), operation},
                                 {QStringLiteral("key"), key},
                                 {QStringLiteral("code"), code},
                                 {QStringLiteral("message"), outcome.message},
                                 {QStringLiteral("details"), nullptr}});
    // The type thrown decides what callers can do: PersistentAuthSessionStore translates only the
    // unavailable error and lets others through. AccessDenied gives the unavailable one;
    // CouldNotDeleteEntry with a message that matches no known text gives SecureStorageError.
    if (isSecureStorageUnavailableFailure(outcome.error, outcome.message)) {
        throw SecureStorageUnavailableError(outcome.message, code);
    }
    throw SecureStorageError(outcome.message, code);
}

}  // namespace

// Judges by the code first and by the message only when the code does not settle it. OtherError
// with "Could not connect: no such file" counts as unavailable; OtherError with an unlisted
// message does not.
bool isSecureStorageUnavailableFailure(int keychainError, const QString& message)
{
    switch (static_cast<QKeychain::Error>(keychainError)) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return true;
    default:
        break;
    }
    // libsecret reports a missing session bus, a bus without a Secret Service
    // and a keyring without a usable collection as "other" errors; each
    // means there is no store to keep the secret in.
    static const char* const unavailableMessages[] = {
        "Failed to unlock the keyring", "-25308", "-34018", "Cannot autolaunch D-Bus", "Could not connect:",
        "org.freedesktop.secrets", "Object does not exist at path",
    };
    for (const char* text : unavailableMessages) {
        // A case-sensitive substring test, since the known text may stand in the middle of a
        // longer message.
        if (message.contains(QLatin1String(text))) {
            return true;
        }
    }
    return false;
}

// Races the future against a timer and gives true when the future ends first. It neither cancels
// the work behind the future nor throws on a time-out.
QCoro::Task<bool> finishesWithin(QFuture<void> done, TimerFactory* timers, qint64 timeoutMs)
{
    // Covers a job that finished inside start(): no timer is made, and the answer is true whatever
    // the limit.
    if (done.isFinished()) {
        co_return true;
    }
    auto decision = std::make_shared<QPromise<bool>>();
    QFuture<bool> decided = decision->future();
    decision->start();
    // The first call wins. If the timer fires and the future then finishes before the coroutine
    // resumes, the result stays false.
    auto settle = [decision](bool inTime) {
        if (!decision->future().isFinished()) {
            decision->addResult(inTime);
            decision->finish();
        }
    };
    // Owned by the coroutine, so leaving it destroys the timer, its child watcher and both
    // connections together.
    std::unique_ptr<AppTimer> timer = timers->createTimer(true);
    QObject::connect(timer.get(), &AppTimer::timeout, timer.get(), [settle] { settle(false); });
    auto* watcher = new QFutureWatcher<void>(timer.get());
    QObject::connect(watcher, &QFutureWatcher<void>::finished, timer.get(), [settle] { settle(true); });
    // Set after connecting, so that a future finishing at this moment cannot be missed. The
    // watcher reports through the event loop of this thread, which must therefore be running.
    watcher->setFuture(done);
    timer->start(timeoutMs);
    const bool inTime = co_await decided;
    co_return inTime;
}

// Keeps only the address of the timer factory, which has to outlive the store.
PlatformSecureValueStore::PlatformSecureValueStore(TimerFactory& timers, PlatformSecureValueStoreOptions options)
    : timers_(&timers), options_(options)
{
}

// An entry that exists but holds an empty text gives an empty string, not none.
QCoro::Task<std::optional<QString>> PlatformSecureValueStore::read(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kServiceName));
    // The members are read for the call, before the suspension; afterwards only the outcome and
    // the coroutine's own key are used. The write and the delete keep to the same rule.
    const KeychainOutcome outcome =
        co_await runJob(job, QStringLiteral("read"), key, timers_, options_.timeoutMs, timeoutLogged_);
    if (outcome.error == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (outcome.error != QKeychain::NoError) {
        raiseFailure(outcome, QStringLiteral("read"), key);
    }
    co_return outcome.text;
}

QCoro::Task<> PlatformSecureValueStore::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kServiceName));
    // Has to precede runJob, which starts the job.
    job->setTextData(value);
    const KeychainOutcome outcome =
        co_await runJob(job, QStringLiteral("write"), key, timers_, options_.timeoutMs, timeoutLogged_);
    if (outcome.error != QKeychain::NoError) {
        raiseFailure(outcome, QStringLiteral("write"), key);
    }
}

QCoro::Task<> PlatformSecureValueStore::deleteValue(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kServiceName));
    const KeychainOutcome outcome =
        co_await runJob(job, QStringLiteral("delete"), key, timers_, options_.timeoutMs, timeoutLogged_);
    // Deleting what is not there counts as done, so a sign-out can be repeated and
    // PersistentAuthSessionStore::clear() can go on to drop its marker.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        raiseFailure(outcome, QStringLiteral("delete"), key);
    }
}

}  // namespace corvane
