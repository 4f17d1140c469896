#include "core/utils/app_log_file_sink_native.h"

#include "core/utils/app_logger.h"
#include "core/utils/private_folders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

#include <cstdio>
#include <deque>
#include <stdexcept>

#include <unistd.h>

namespace corvane {

namespace {

constexpr QFileDevice::Permissions kPrivateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

class AppLogFileError : public std::runtime_error {
public:
    explicit AppLogFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Every folder made for the log is private to the user.
void createPrivateFolder(const QString& path)
{
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    if (!createPrivateFolders(target)) {
        throw AppLogFileError(QStringLiteral("Could not create the log folder %1").arg(target));
    }
}

class FileAppLogSink final : public AppLogSink {
public:
    explicit FileAppLogSink(QString filePath) : filePath_(std::move(filePath))
    {
        QPromise<void> done;
        done.start();
        done.finish();
        pendingWrite_ = done.future();
    }

    QFuture<void> write(const AppLogEntry& entry) override
    {
        // Formatting and encoding happen now; only the file work waits its turn.
        QPromise<void> promise;
        promise.start();
        pendingWrite_ = promise.future();
        queue_.push_back(PendingAppend{formatAppLogEntry(entry).toUtf8(), std::move(promise)});
        scheduleNextAppend();
        return pendingWrite_;
    }

    // Every append is on disk once it is done, so both only wait for the chain.
    QCoro::Task<> flush() override { co_await waitForPendingWrite(); }
    QCoro::Task<> close() override { co_await waitForPendingWrite(); }

private:
    struct PendingAppend {
        QByteArray payload;
        QPromise<void> promise;
    };

    // Entries written while this waits join the chain and are waited for too,
    // so that closing the sink loses none of them.
    QCoro::Task<> waitForPendingWrite()
    {
        do {
            const QFuture<void> pending = pendingWrite_;
            try {
                co_await pending;
            } catch (...) {
                // A failed append was reported when it happened.
            }
        } while (!queue_.empty());
    }

    void scheduleNextAppend()
    {
        if (appendScheduled_ || queue_.empty()) {
            return;
        }
        appendScheduled_ = true;
        // One append per turn of the event loop keeps the UI responsive under a burst.
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                appendScheduled_ = false;
                appendNext();
            },
            Qt::QueuedConnection);
    }

    void appendNext()
    {
        if (queue_.empty()) {
            return;
        }
        PendingAppend next = std::move(queue_.front());
        queue_.pop_front();
        try {
            appendPayload(next.payload);
        } catch (const std::exception& error) {
            // Straight to the console: logging the failure would feed it back into this file.
            std::fprintf(stderr, "corvane: could not write the application log: %s\n", error.what());
            next.promise.setException(std::current_exception());
        }
        next.promise.finish();
        scheduleNextAppend();
    }

    void appendPayload(const QByteArray& payload)
    {
        createPrivateFolder(QFileInfo(filePath_).path());
        const QFileInfo live(filePath_);
        if (live.exists() && live.size() + payload.size() > kAppLogFileMaxBytes) {
            rotate();
        }
        QFile file(filePath_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kPrivateFilePermissions)) {
            throw AppLogFileError(QStringLiteral("Could not open %1: %2").arg(filePath_, file.errorString()));
        }
        if (file.write(payload) != payload.size() || !file.flush()) {
            throw AppLogFileError(QStringLiteral("Could not append to %1: %2").arg(filePath_, file.errorString()));
        }
        if (::fsync(file.handle()) != 0) {
            throw AppLogFileError(QStringLiteral("Could not sync %1").arg(filePath_));
        }
    }

    void rotate()
    {
        const QString oldest = archivePath(kAppLogArchiveCount);
        if (QFileInfo::exists(oldest) && !QFile::remove(oldest)) {
            throw AppLogFileError(QStringLiteral("Could not remove %1").arg(oldest));
        }
        for (int n = kAppLogArchiveCount - 1; n >= 1; --n) {
            moveIfPresent(archivePath(n), archivePath(n + 1));
        }
        moveIfPresent(filePath_, archivePath(1));
    }

    static void moveIfPresent(const QString& from, const QString& to)
    {
        if (QFileInfo::exists(from) && !QFile::rename(from, to)) {
            throw AppLogFileError(QStringLiteral("Could not rename %1 to %2").arg(from, to));
        }
    }

    // corvane.log -> corvane.<n>.log
    QString archivePath(int n) const
    {
        const QFileInfo live(filePath_);
        const QString suffix = live.suffix();
        const QString base = suffix.isEmpty() ? live.fileName() : live.completeBaseName();
        QString name = base + QLatin1Char('.') + QString::number(n);
        if (!suffix.isEmpty()) {
            name += QLatin1Char('.') + suffix;
        }
        return live.dir().filePath(name);
    }

    QString filePath_;
    QFuture<void> pendingWrite_;
    std::deque<PendingAppend> queue_;
    bool appendScheduled_ = false;
    // Queued appends die with the sink instead of touching it afterwards.
    QObject context_;
};

}  // namespace

std::unique_ptr<AppLogSink> createAppLogFileSink(const QString& directory)
{
    createPrivateFolder(directory);
    return std::make_unique<FileAppLogSink>(QDir(directory).filePath(QStringLiteral("corvane.log")));
}

}  // namespace corvane
