#include "infrastructure/preferences/secure_value_store.h"

#include <qt6keychain/keychain.h>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace corvane {

namespace {

bool reportsUnavailable(QKeychain::Error error, const QString& message)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return true;
    default:
        return message.contains(QLatin1String("Failed to unlock the keyring"))
               || message.contains(QLatin1String("-25308")) || message.contains(QLatin1String("-34018"));
    }
}

}  // namespace

QCoro::Task<> KeychainSecureValueStore::deleteValue(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(QString::fromLatin1(kServiceName));
    job->setAutoDelete(false);
    job->setKey(key);
    // Connected before the start: a job without a backend finishes inside start().
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> finished = done->future();
    done->start();
    QObject::connect(job.get(), &QKeychain::Job::finished, job.get(), [done] { done->finish(); });
    job->start();
    co_await finished;
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) {
        co_return;
    }
    const QString message = job->errorString();
    if (reportsUnavailable(error, message)) {
        throw SecureStorageUnavailableError(message);
    }
    throw SecureStorageError(message);
}

}  // namespace corvane
