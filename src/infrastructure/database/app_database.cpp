/*
 * Runs database jobs one after another on a worker thread that owns the SQLite connection, and
 * re-runs watched queries when tables they read have changed. AppDatabase posts closures and
 * returns futures; after a job the worker takes the changed tables from the connection and queues
 * a run for each live watch that reads one of them. Results travel back through the watch's event
 * loop. Closing refuses new jobs, but those already queued still run before the connection goes.
 * Read-only jobs go to a separate reader, created on first use, that shares the row change log.
 */
#include "infrastructure/database/app_database.h"

#include "core/utils/app_logger.h"
#include "infrastructure/database/app_database_connection_native.h"
#include "infrastructure/database/legacy_database_key.h"
#include "infrastructure/database/read_cache.h"
#include "infrastructure/database/row_change_log.h"
#include "infrastructure/database/schema_steps.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/database/watched_query_runs.h"

#include <QtCore/QPromise>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <pthread.h>
#include <thread>

namespace corvane {

// Lets the worker post to a watch only while it exists: the watch's
// destructor and each post take the same lock.
struct WatchLink {
    std::mutex mutex;
    bool alive = true;
};

WatchedQueryBase::WatchedQueryBase(QObject* parent) : QObject(parent), link_(std::make_shared<WatchLink>()) {}

WatchedQueryBase::~WatchedQueryBase()
{
    // Waits for a post in progress. Once alive is false the worker no longer uses the pointer, and
    // Qt discards events still queued for a destroyed object.
    const std::lock_guard lock(link_->mutex);
    link_->alive = false;
}

void WatchedQueryBase::deliverError(const QString& message)
{
    // Stored before the signal, so a slot that looks at lastError_ finds this message.
    lastError_ = message;
    emit failed(message);
}

NestedDatabaseJobError::NestedDatabaseJobError()
    : std::logic_error("A database job was posted from inside another database job, where it would wait forever; "
                       "code inside a job must call the synchronous forms over its SqlConnection.")
{
}

namespace {

// Every worker's watched-query runs (watched_query_runs.h).
std::atomic<quint64> watchRuns{0};

const char kClosedMessage[] = "The database is closed.";

// Brings the freshly opened file to the current schema, then runs the steps
// of every open. The schema work is one transaction, so a failed creation or
// upgrade leaves the file at its old version.
void prepareSchema(SqlConnection& connection)
{
    // SQLite reports user_version 0 for a file in which it was never set, so 0 leads to creating
    // the schema and a higher number to upgrading it.
    const std::optional<SqlRow> row = connection.selectFirst(QStringLiteral("PRAGMA user_version;"));
    const qint64 version = row ? row->integer(QStringLiteral("user_version")) : 0;
    // Checked before anything is written, so a file with an unknown version is left as it was.
    if (version < 0 || version > AppDatabase::kSchemaVersion) {
        throw SqlError("The library database has schema version " + std::to_string(version)
                       + ", which this version of the application cannot open (it knows versions up to "
                       + std::to_string(AppDatabase::kSchemaVersion) + ").");
    }
    if (version < AppDatabase::kSchemaVersion) {
        SqlTransaction transaction(connection);
        if (version == 0) {
            createSchema(connection);
        } else {
            upgradeSchema(connection, static_cast<int>(version));
        }
        connection.executeScript(QStringLiteral("PRAGMA user_version = %1;").arg(AppDatabase::kSchemaVersion));
        transaction.commit();
    }
    // Pragmas such as journal_mode cannot change inside a transaction.
    runBeforeOpen(connection);
}

// The layers' upkeep at open and close. Best effort: what it leaves undone
// is still there at the next open.
void runUpkeep(SqlConnection& connection, const AppDatabaseUpkeep& upkeep)
{
    if (upkeep) {
        try {
            SqlTransaction transaction(connection);
            upkeep(connection);
            transaction.commit();
        } catch (const std::exception& error) {
            AppLogger::instance().warning(QStringLiteral("Could not finish the library's upkeep"),
                                          QStringLiteral("database"), {}, QString::fromUtf8(error.what()));
        }
    }
    // Taken and dropped, so that these writes are not counted among the changes of a later job.
    connection.takeChangedTables();
}

}  // namespace

// The thread that owns the connection. Jobs run one at a time in the order
// they were posted; watch re-runs queue behind the jobs already waiting.
class AppDatabaseWorker {
public:
    AppDatabaseWorker(QString path, std::optional<QString> legacyHexKey, AppDatabaseUpkeep upkeep,
                      std::shared_ptr<RowChangeLog> changes)
        : path_(std::move(path)), legacyHexKey_(std::move(legacyHexKey)), upkeep_(std::move(upkeep)),
          changes_(std::move(changes))
    {
        // Started in the body, when the members that run() uses have been initialised.
        thread_ = std::thread([this] {
            // Named for debuggers and profilers (at most 15 characters).
#if defined(__APPLE__)
            pthread_setname_np("corvane-db");
#else
            pthread_setname_np(pthread_self(), "corvane-db");
#endif
            run();
        });
        threadId_ = thread_.get_id();
    }
    ~AppDatabaseWorker() { close(); }

    bool isWorkerThread() const { return std::this_thread::get_id() == threadId_; }

    // Queues the job together with its promise, which runJob completes on the worker thread. The
    // future is taken first because the promise is moved into the queue.
    QFuture<void> post(std::function<void(SqlConnection&)> fn, bool inTransaction)
    {
        QPromise<void> promise;
        QFuture<void> future = promise.future();
        std::unique_lock lock(mutex_);
        // After closing, the caller gets a future that already holds the error, so it is met at
        // the await like any other job failure.
        if (stopping_) {
            lock.unlock();
            promise.start();
            promise.setException(std::make_exception_ptr(SqlError(kClosedMessage)));
            promise.finish();
            return future;
        }
        queue_.push_back(Job{std::move(fn), inTransaction, std::move(promise), nullptr});
        cv_.notify_one();
        return future;
    }

    // Adds the watch and queues its first run at once, so a first result arrives without waiting
    // for a write. The watch starts as pending, so a write finished before that run does not queue
    // a second one.
    void registerWatch(WatchedQueryBase* target, const TableSet& reads, AppDatabase::WatchRunner runner)
    {
        auto watch = std::make_shared<Watch>(Watch{QPointer<WatchedQueryBase>(target), target->link_, reads,
                                                   std::move(runner), true});
        std::unique_lock lock(mutex_);
        if (stopping_) {
            lock.unlock();
            // Queued like the other deliveries, so a caller on the target's thread is not called
            // back from within its own registration.
            QMetaObject::invokeMethod(
                target, [pointer = watch->target] { if (pointer) pointer->deliverError(QString::fromUtf8(kClosedMessage)); },
                Qt::QueuedConnection);
            return;
        }
        // Ended watches are otherwise dropped only at the next write; a view
        // opened and closed without writing would pile up their queries and
        // whatever results those keep.
        std::erase_if(watches_, [](const std::shared_ptr<Watch>& w) { return !isAlive(*w); });
        watches_.push_back(watch);
        queue_.push_back(Job{{}, false, {}, watch});
        cv_.notify_one();
    }

    // Sets the flag, then waits until the worker has emptied the queue and closed the connection.
    // A second call finds no joinable thread and returns.
    void close()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            cv_.notify_one();
        }
        // A thread cannot join itself, so a close from inside a job only sets the flag, and the
        // loop ends once the queue is empty.
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
            thread_.join();
        }
    }

    // True from the moment closing begins, while queued jobs may still be running.
    bool isClosed() const
    {
        const std::lock_guard lock(mutex_);
        return stopping_;
    }

private:
    // A registered query. The worker asks link before posting, because a QPointer does not hold
    // off the target's destruction; target is checked again when a delivery runs.
    struct Watch {
        QPointer<WatchedQueryBase> target;
        std::shared_ptr<WatchLink> link;
        TableSet reads;
        AppDatabase::WatchRunner runner;
        bool pending = false;  // a run is queued; guarded by mutex_
    };
    // Either a posted function with its promise or a watch run; for a watch run, fn stays empty
    // and the promise is not used.
    struct Job {
        std::function<void(SqlConnection&)> fn;
        bool inTransaction = false;
        QPromise<void> promise;
        std::shared_ptr<Watch> watch;  // set for a watch run
    };

    void run()
    {
        // A failed opening does not end the loop: jobs are still taken from the queue, and each
        // one is answered with the error.
        open();
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // The wait ends with an empty queue only when stopping_ is set, so the jobs posted
                // before closing have all been handled by now.
                if (queue_.empty()) {
                    break;
                }
                // Moved out under the lock but run without it, so other threads can go on posting
                // during a long job.
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            if (job.watch) {
                runWatch(job.watch);
            } else {
                runJob(job);
            }
            changes_->markFinished();
        }
        // connection_ is empty when opening failed, and then there is nothing to tidy or detach.
        if (connection_) {
            runUpkeep(*connection_, upkeep_);
            changes_->markFinished();
            changes_->detach(db_);
        }
        // The wrapper goes before the handle it was built on. After a failed opening db_ is null,
        // which sqlite3_close_v2 accepts.
        connection_.reset();
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    void open()
    {
        // An exception leaving the thread function would end the process, so it is kept in
        // openError_ and handed to jobs and watches instead.
        try {
            db_ = openAppDatabaseConnection(path_, legacyHexKey_.value_or(LegacyDatabaseKey::currentHexKey()));
            connection_.emplace(db_);
            prepareSchema(*connection_);
            runUpkeep(*connection_, upkeep_);
            // Nothing watches the file before it is open.
            connection_->takeChangedTables();
            // Attached last, after the schema and upkeep writes are done.
            changes_->attach(db_);
        } catch (...) {
            openError_ = std::current_exception();
            // From here on openError_ is set and connection_ is empty; runJob and runWatch test
            // the first before they use the second.
            connection_.reset();
            sqlite3_close_v2(db_);
            db_ = nullptr;
        }
    }

    void rollbackIfOpen()
    {
        // Autocommit is off while a transaction is open. One left behind by a job would otherwise
        // take in the statements of the jobs after it.
        if (sqlite3_get_autocommit(db_) == 0) {
            sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
    }

    // Runs the function, turns whatever it throws into the future's exception, and queues the
    // watch runs its changes call for.
    void runJob(Job& job)
    {
        job.promise.start();
        if (openError_) {
            job.promise.setException(openError_);
            job.promise.finish();
            return;
        }
        SqlConnection& connection = *connection_;
        try {
            if (job.inTransaction) {
                SqlTransaction transaction(connection);  // a rollback notifies nobody
                job.fn(connection);
                // Commits inside the try block, so a failed commit reaches the caller just as a
                // failure of the job itself does.
                transaction.commit();
            } else {
                job.fn(connection);
            }
        } catch (...) {
            // A read job's own statements committed one by one and count as
            // changes; only a transaction it left open is undone.
            rollbackIfOpen();
            job.promise.setException(std::current_exception());
        }
        // Queued before the promise finishes: a caller that resumes and posts another job finds
        // the watch runs already ahead of it.
        scheduleWatchRuns(connection.takeChangedTables());
        job.promise.finish();
    }

    // Runs the query here on the worker thread and posts the closure it returns to the watch's own
    // thread. Opening errors and failed queries take the same route through deliverError.
    void runWatch(const std::shared_ptr<Watch>& watch)
    {
        {
            const std::lock_guard lock(mutex_);
            // Cleared before the query runs, so a change scheduled after this point queues a new
            // run.
            watch->pending = false;
            // Watch runs left in the queue are skipped on closing, unlike posted jobs, so close()
            // does not wait for their queries.
            if (stopping_) {
                return;
            }
        }
        std::function<void()> delivery;
        if (openError_) {
            QString message;
            try {
                std::rethrow_exception(openError_);
            } catch (const std::exception& error) {
                message = QString::fromUtf8(error.what());
            }
            delivery = [target = watch->target, message] {
                if (target) {
                    target->deliverError(message);
                }
            };
        } else {
            // Spares the query when nobody is left to receive it; the entry itself is removed at a
            // later sweep of watches_.
            if (!isAlive(*watch)) {
                return;
            }
            watchRuns.fetch_add(1, std::memory_order_relaxed);
            try {
                delivery = watch->runner(*connection_);
            } catch (...) {
                delivery = [target = watch->target] {
                    if (target) {
                        target->deliverError(QStringLiteral("The watched query failed."));
                    }
                };
            }
            // A watched query gets the same cleanup as a job: an open transaction is undone, and
            // tables it changed set off runs of their own.
            rollbackIfOpen();
            scheduleWatchRuns(connection_->takeChangedTables());
        }
        // Asked again because the watch may have been destroyed while its query ran. The lock is
        // held across the post so that target stays valid until the event is queued.
        const std::lock_guard lock(watch->link->mutex);
        if (watch->link->alive) {
            QMetaObject::invokeMethod(watch->target.data(), std::move(delivery), Qt::QueuedConnection);
        }
    }

    static bool isAlive(const Watch& watch)
    {
        const std::lock_guard lock(watch.link->mutex);
        return watch.link->alive;
    }

    // Queues at most one waiting run for each watch. If jobs A, B and C are queued and all write a
    // table the watch reads, A puts the run behind C; B and C find pending set and add nothing,
    // and the single run sees all three writes.
    void scheduleWatchRuns(const TableSet& changed)
    {
        if (changed.isEmpty()) {
            return;
        }
        const std::lock_guard lock(mutex_);
        // No runs are added once closing has begun, so the queue can drain.
        if (stopping_) {
            return;
        }
        std::erase_if(watches_, [](const std::shared_ptr<Watch>& watch) { return !isAlive(*watch); });
        for (const std::shared_ptr<Watch>& watch : watches_) {
            if (!watch->pending && watch->reads.intersects(changed)) {
                watch->pending = true;
                queue_.push_back(Job{{}, false, {}, watch});
            }
        }
    }

    const QString path_;
    const std::optional<QString> legacyHexKey_;
    const AppDatabaseUpkeep upkeep_;
    const std::shared_ptr<RowChangeLog> changes_;

    // Guards queue_, watches_, stopping_ and the pending flag of each watch; mutable so that
    // isClosed() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    std::vector<std::shared_ptr<Watch>> watches_;
    bool stopping_ = false;

    // Used on the worker thread only.
    sqlite3* db_ = nullptr;
    std::optional<SqlConnection> connection_;
    // Set at most once, by open(), before the first job is taken.
    std::exception_ptr openError_;

    std::thread thread_;
    // Kept apart from thread_, which join() changes while others may read it.
    std::thread::id threadId_;
};

AppDatabase::AppDatabase(QString path, QObject* parent) : AppDatabase(std::move(path), AppDatabaseUpkeep(), parent) {}

// Passes no key, so the worker uses LegacyDatabaseKey::currentHexKey(). The file is opened on the
// worker thread; a failure shows in the futures of the jobs, not here.
AppDatabase::AppDatabase(QString path, AppDatabaseUpkeep upkeep, QObject* parent)
    : QObject(parent), path_(std::move(path)), changes_(std::make_shared<RowChangeLog>(readCacheTrackedTables(), readCacheKeyColumns())),
      worker_(std::make_shared<AppDatabaseWorker>(path_, std::nullopt, std::move(upkeep), changes_))
{
    // The first job: the reader waits for it instead of queueing behind later writes.
    writerOpened_ = post([](SqlConnection&) {}, false);
}

// Opens with the given key and runs no upkeep; as above, an empty first job marks the end of
// opening.
AppDatabase::AppDatabase(QString path, const QString& legacyHexKey, QObject* parent)
    : QObject(parent), path_(std::move(path)), changes_(std::make_shared<RowChangeLog>(readCacheTrackedTables(), readCacheKeyColumns())),
      worker_(std::make_shared<AppDatabaseWorker>(path_, legacyHexKey, AppDatabaseUpkeep(), changes_))
{
    writerOpened_ = post([](SqlConnection&) {}, false);
}

AppDatabase::~AppDatabase()
{
    close();
}

// An empty job is reached only after open() has ended, so it completes once the database is usable
// or fails with the opening error.
QCoro::Task<> AppDatabase::ready()
{
    return execute([](SqlConnection&) {});
}

// Empties the write-ahead log into the database file and cuts the log to zero length. Being a job,
// it comes after the writes posted before it.
QCoro::Task<> AppDatabase::checkpoint()
{
    return execute([](SqlConnection& connection) {
        connection.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    });
}

void AppDatabase::close()
{
    // The reader is closed first and exists only if a read-only job was ever posted. The
    // destructor calls this again after an explicit close, which the worker tolerates.
    if (reader_) {
        reader_->close();
    }
    worker_->close();
}

QFuture<void> AppDatabase::writerOpened()
{
    return writerOpened_;
}

// Hands the job to the reader, creating it for the first one. reader_ is tested and set without a
// lock, so calls to this and to close() must not overlap.
QFuture<void> AppDatabase::postReadOnly(std::function<void(SqlConnection&)> job, CancellationToken token)
{
    if (!reader_) {
        reader_ = std::make_unique<AppDatabaseReader>(path_, changes_);
        // A reader created after closing is closed at once, before the job is posted to it.
        if (isClosed()) {
            reader_->close();
        }
    }
    return reader_->post(std::move(job), std::move(token));
}

bool AppDatabase::isClosed() const
{
    return worker_->isClosed();
}

// Counts over all databases in the process. Runs whose query threw are included; runs skipped for
// a dead watch, a closing worker or a failed opening are not.
quint64 watchedQueryRunCount()
{
    return watchRuns.load(std::memory_order_relaxed);
}

// Throws in the posting call, before anything is queued. It is logged as well because an exception
// the surrounding job lets through ends up only in that job's future.
void AppDatabase::rejectNestedJob() const
{
    if (worker_->isWorkerThread()) {
        const NestedDatabaseJobError error;
        AppLogger::instance().error(QStringLiteral("Nested database job"), QStringLiteral("database"),
                                    QString::fromUtf8(error.what()));
        throw error;
    }
}

QFuture<void> AppDatabase::post(std::function<void(SqlConnection&)> job, bool inTransaction)
{
    rejectNestedJob();
    return worker_->post(std::move(job), inTransaction);
}

// Needs no check for nesting, since registering does not wait for the run it queues.
void AppDatabase::registerWatch(WatchedQueryBase* watch, const TableSet& reads, WatchRunner runner)
{
    worker_->registerWatch(watch, reads, std::move(runner));
}

}  // namespace corvane
