// The one SQLite database of a library. All SQL runs on one worker thread
// that owns the connection; UI-side callers co_await the jobs they post.
#pragma once

#include "core/utils/cancellation.h"
#include "infrastructure/database/app_database_reader.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/sql_value.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace corvane {

class AppDatabaseWorker;
class RowChangeLog;
struct WatchLink;

// A programming error: a job posted from inside another job of the same
// database, which would wait forever behind the job that waits for it.
class NestedDatabaseJobError : public std::logic_error {
public:
    NestedDatabaseJobError();
};

// A query that runs again on the worker after every committed write to a
// table it reads, and delivers each result on the thread that created it.
class WatchedQueryBase : public QObject {
    Q_OBJECT
public:
    explicit WatchedQueryBase(QObject* parent = nullptr);
    // Ends the watch: no result is delivered after this.
    ~WatchedQueryBase() override;

    bool hasValue() const { return hasValue_; }
    const QString& lastError() const { return lastError_; }

    // Called on the owner's thread when the query failed.
    void deliverError(const QString& message);

signals:
    // A new result is available through value().
    void changed();
    // The query failed; the watch stays registered and runs again on the next write.
    void failed(const QString& message);

protected:
    bool hasValue_ = false;
    QString lastError_;

private:
    friend class AppDatabaseWorker;
    // Shared with the worker, which posts results only while the watch lives.
    std::shared_ptr<WatchLink> link_;
};

template<typename T>
class WatchedQuery : public WatchedQueryBase {
public:
    using WatchedQueryBase::WatchedQueryBase;
    const T& value() const { return *value_; }

    // Called on the owner's thread with each result of the query.
    void deliver(T result, bool dropRepeats)
    {
        if (dropRepeats && value_ && *value_ == result) {
            return;
        }
        value_ = std::move(result);
        hasValue_ = true;
        emit changed();
    }

private:
    std::optional<T> value_;
};

// Work of the layers above that a library needs at every open and close,
// such as finishing what a crash cut off. It runs on the worker in one
// transaction: at open once the schema is ready, before the first job, and
// at close after the last job. Best effort: a failure is logged and the
// file opens and closes all the same.
using AppDatabaseUpkeep = std::function<void(SqlConnection&)>;

class AppDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int kSchemaVersion = 13;

    // Starts the worker and the opening at once; every job waits for it.
    explicit AppDatabase(QString path, QObject* parent = nullptr);
    // The same, with the upkeep of a library (see AppDatabaseUpkeep).
    AppDatabase(QString path, AppDatabaseUpkeep upkeep, QObject* parent = nullptr);
    // The same, converting a legacy encrypted file with the given key instead
    // of the build's key (tests use their own key).
    AppDatabase(QString path, const QString& legacyHexKey, QObject* parent = nullptr);
    // Closes the database (see close()).
    ~AppDatabase() override;

    const QString& path() const { return path_; }

    // Completes when the database is open and prepared; throws the opening's error.
    QCoro::Task<> ready();

    // Runs fn(SqlConnection&) on the worker as one job outside a transaction;
    // fn may read or write (each statement then commits on its own).
    // Code already inside a job calls the synchronous forms over its
    // SqlConnection: posting from there throws NestedDatabaseJobError at once
    // (the new job would wait behind the one that waits for it).
    template<typename F>
    auto execute(F fn) -> QCoro::Task<std::invoke_result_t<F, SqlConnection&>>
    {
        rejectNestedJob();
        return runJob<std::invoke_result_t<F, SqlConnection&>>(std::function(std::move(fn)), false);
    }

    // Runs fn inside BEGIN IMMEDIATE ... COMMIT as one job: nothing else runs
    // in between. An exception rolls back and reaches the awaiting caller.
    // After the commit, watched queries over the changed tables run again.
    template<typename F>
    auto transaction(F fn) -> QCoro::Task<std::invoke_result_t<F, SqlConnection&>>
    {
        rejectNestedJob();
        return runJob<std::invoke_result_t<F, SqlConnection&>>(std::function(std::move(fn)), true);
    }

    // Runs fn(SqlConnection&) on the read-only connection of a second worker,
    // inside one read transaction: it neither waits behind the writing jobs
    // nor holds them up. Raising the token stops it inside SQLite (the job
    // fails with OperationCancelledError); fn may check the token itself
    // between steps of its own. Only for reads that may see the last
    // committed state (search): a job posted after a write sees that write
    // only once it committed.
    template<typename F>
    auto readOnly(F fn, CancellationToken token) -> QCoro::Task<std::invoke_result_t<F, SqlConnection&>>
    {
        return runReadOnlyJob<std::invoke_result_t<F, SqlConnection&>>(std::function(std::move(fn)),
                                                                        std::move(token));
    }

    // The rows the writer's commits changed. A watched query runs on the
    // writer between its jobs, when every commit recorded has completed, so
    // it may keep what it read and re-read only those rows.
    std::shared_ptr<const RowChangeLog> rowChangeLog() const { return changes_; }

    // "PRAGMA wal_checkpoint(TRUNCATE);"
    QCoro::Task<> checkpoint();

    // Lets the jobs already posted finish, then closes the file and ends the
    // worker before returning; later jobs fail.
    void close();
    bool isClosed() const;

    // A watched query: `reads` names the tables whose committed writes make it
    // run again; it first runs at once. With dropRepeats a result equal to the
    // previous one is not delivered. The caller owns the returned object;
    // destroying it ends the watch.
    template<typename T>
    std::unique_ptr<WatchedQuery<T>> watch(const TableSet& reads, std::function<T(SqlConnection&)> query,
                                           bool dropRepeats = false)
    {
        auto watched = std::make_unique<WatchedQuery<T>>();
        QPointer<WatchedQuery<T>> target(watched.get());
        registerWatch(watched.get(), reads, [query = std::move(query), target, dropRepeats](SqlConnection& connection) {
            // Runs on the worker; the result travels to the owner's thread by value.
            std::function<void()> delivery;
            try {
                auto result = std::make_shared<T>(query(connection));
                delivery = [target, result, dropRepeats] {
                    if (target) {
                        target->deliver(std::move(*result), dropRepeats);
                    }
                };
            } catch (const std::exception& error) {
                const QString message = QString::fromUtf8(error.what());
                delivery = [target, message] {
                    if (target) {
                        target->deliverError(message);
                    }
                };
            }
            return delivery;
        });
        return watched;
    }

    // The non-template core. A job runs on the worker; its exception is
    // carried back through the future.
    QFuture<void> post(std::function<void(SqlConnection&)> job, bool inTransaction);

private:
    friend class AppDatabaseWorker;

    // Throws NestedDatabaseJobError on the worker thread.
    void rejectNestedJob() const;

    template<typename R>
    QCoro::Task<R> runJob(std::function<R(SqlConnection&)> fn, bool inTransaction)
    {
        if constexpr (std::is_void_v<R>) {
            QFuture<void> future = post(std::move(fn), inTransaction);
            co_await future;
            future.waitForFinished();  // rethrows the job's exception
        } else {
            auto result = std::make_shared<std::optional<R>>();
            QFuture<void> future = post([fn = std::move(fn), result](SqlConnection& c) { result->emplace(fn(c)); },
                                        inTransaction);
            co_await future;
            future.waitForFinished();
            co_return std::move(**result);
        }
    }

    template<typename R>
    QCoro::Task<R> runReadOnlyJob(std::function<R(SqlConnection&)> fn, CancellationToken token)
    {
        QFuture<void> opened = writerOpened();
        if (!opened.isFinished()) {
            co_await opened;
        }
        opened.waitForFinished();  // rethrows the opening's error
        if constexpr (std::is_void_v<R>) {
            QFuture<void> future = postReadOnly(std::move(fn), std::move(token));
            co_await future;
            future.waitForFinished();
        } else {
            auto result = std::make_shared<std::optional<R>>();
            QFuture<void> future =
                postReadOnly([fn = std::move(fn), result](SqlConnection& c) { result->emplace(fn(c)); },
                             std::move(token));
            co_await future;
            future.waitForFinished();
            co_return std::move(**result);
        }
    }
    // Completes once the writer opened and prepared the file: the reader
    // needs its schema.
    QFuture<void> writerOpened();
    QFuture<void> postReadOnly(std::function<void(SqlConnection&)> job, CancellationToken token);

    // The query returns, on the worker, the function that delivers its result
    // on the watch's own thread.
    using WatchRunner = std::function<std::function<void()>(SqlConnection&)>;
    void registerWatch(WatchedQueryBase* watch, const TableSet& reads, WatchRunner runner);

    QString path_;
    // The rows the writer's commits changed, for the reader's cache.
    std::shared_ptr<RowChangeLog> changes_;
    std::shared_ptr<AppDatabaseWorker> worker_;
    // Made at the first read-only job, on the owner's thread.
    std::unique_ptr<AppDatabaseReader> reader_;
    QFuture<void> writerOpened_;
};

}  // namespace corvane
