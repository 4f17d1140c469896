#include "infrastructure/database/app_database_reader.h"

#include "infrastructure/database/read_cache.h"

#include <QtCore/QFile>
#include <QtCore/QPromise>

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace corvane {

namespace {

const char kClosedMessage[] = "The database is closed.";
// SQLite calls the progress handler every this many virtual machine steps:
// often enough to stop within a millisecond, rarely enough to cost nothing.
constexpr int kProgressSteps = 1000;
// The read-only connection's page cache, in KiB. SQLite's 2 MB default
// cannot hold the pages one full-text search visits on a large library (the
// index rows, their prompts, the stored bodies for snippets), so repeated
// searches read them again through the OS; the cache fills only as used.
constexpr int kReaderCacheKiB = 16 * 1024;

// The connection and cache of the read job running on this thread.
thread_local const SqlConnection* tCurrentConnection = nullptr;
thread_local ReadCache* tCurrentCache = nullptr;

}  // namespace

ReadCache* readCacheFor(const SqlConnection& connection)
{
    return tCurrentConnection == &connection ? tCurrentCache : nullptr;
}

QStringList readCacheTrackedTables()
{
    return {QStringLiteral("conversations"), QStringLiteral("projects"), QStringLiteral("entity_sync_meta"),
            QStringLiteral("dialog_tags"), QStringLiteral("tags")};
}

QHash<QString, QString> readCacheKeyColumns()
{
    return {{QStringLiteral("dialog_tags"), QStringLiteral("dialog_id")}, {QStringLiteral("conversations"), QStringLiteral("id")}};
}

void ReadCache::refresh(SqlConnection& connection, const RowChanges& changes)
{
    try {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.use_count() == 1 && it->second->refresh(connection, changes)) {
                ++it;
            } else {
                it = entries_.erase(it);
            }
        }
    } catch (...) {
        // An entry may be half refreshed.
        entries_.clear();
        throw;
    }
}

class AppDatabaseReaderWorker {
public:
    AppDatabaseReaderWorker(QString path, std::shared_ptr<const RowChangeLog> changes)
        : path_(std::move(path)), changes_(std::move(changes))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~AppDatabaseReaderWorker() { close(); }

    QFuture<void> post(std::function<void(SqlConnection&)> fn, CancellationToken token)
    {
        QPromise<void> promise;
        QFuture<void> future = promise.future();
        std::unique_lock lock(mutex_);
        if (stopping_) {
            lock.unlock();
            promise.start();
            promise.setException(std::make_exception_ptr(SqlError(kClosedMessage)));
            promise.finish();
            return future;
        }
        queue_.push_back(Job{std::move(fn), token ? std::move(token) : makeCancellationToken(), std::move(promise)});
        cv_.notify_one();
        return future;
    }

    void close()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            if (running_) {
                running_->cancel();
            }
            cv_.notify_one();
        }
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
            thread_.join();
        }
    }

private:
    struct Job {
        std::function<void(SqlConnection&)> fn;
        CancellationToken token;
        QPromise<void> promise;
    };

    static int onProgress(void* context)
    {
        const auto* self = static_cast<AppDatabaseReaderWorker*>(context);
        // Read on the worker thread itself: running_ changes only between jobs.
        return self->current_ && self->current_->isCancelled() ? 1 : 0;
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_) {
                    break;
                }
                job = std::move(queue_.front());
                queue_.pop_front();
                running_ = job.token;
            }
            runJob(job);
            const std::lock_guard lock(mutex_);
            running_.reset();
        }
        // Jobs still queued fail as closed.
        std::deque<Job> left;
        {
            const std::lock_guard lock(mutex_);
            left.swap(queue_);
        }
        for (Job& job : left) {
            job.promise.start();
            job.promise.setException(std::make_exception_ptr(SqlError(kClosedMessage)));
            job.promise.finish();
        }
        connection_.reset();
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    void open()
    {
        if (db_) {
            return;
        }
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const SqlError error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
            sqlite3_close_v2(db);
            throw error;
        }
        db_ = db;
        connection_.emplace(db_);
        // A reader in WAL mode waits only for a moment (recovery, a truncating checkpoint).
        sqlite3_busy_timeout(db_, 5000);
        connection_->executeScript(QStringLiteral("PRAGMA cache_size = -%1;").arg(kReaderCacheKiB));
        sqlite3_progress_handler(db_, kProgressSteps, &AppDatabaseReaderWorker::onProgress, this);
    }

    void runJob(Job& job)
    {
        job.promise.start();
        current_ = job.token;
        try {
            if (job.token->isCancelled()) {
                throw OperationCancelledError();
            }
            open();
            // Every commit completed by now is in the snapshot begun below.
            const qint64 finished = changes_ ? changes_->finishedPosition() : -1;
            connection_->executeScript(QStringLiteral("BEGIN;"));
            try {
                refreshCache(finished);
                tCurrentConnection = &*connection_;
                tCurrentCache = &cache_;
                job.fn(*connection_);
            } catch (...) {
                tCurrentConnection = nullptr;
                tCurrentCache = nullptr;
                endReadTransaction();
                throw;
            }
            tCurrentConnection = nullptr;
            tCurrentCache = nullptr;
            endReadTransaction();
        } catch (const SqlError&) {
            // An interrupted statement fails with SQLITE_INTERRUPT: that is the cancellation.
            if (job.token->isCancelled()) {
                job.promise.setException(std::make_exception_ptr(OperationCancelledError()));
            } else {
                job.promise.setException(std::current_exception());
            }
        } catch (...) {
            job.promise.setException(std::current_exception());
        }
        current_.reset();
        job.promise.finish();
    }

    // Starts the job's snapshot, then, when another connection committed
    // since the last job, refreshes the cache from the rows the writer's
    // commits changed (or drops it): data_version is read inside the
    // snapshot, so it describes exactly what this job sees.
    void refreshCache(qint64 finished)
    {
        connection_->selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master"));
        const std::optional<SqlRow> version =
            connection_->selectFirst(QStringLiteral("SELECT data_version AS version FROM pragma_data_version"));
        const qint64 current = version ? version->integer(QStringLiteral("version")) : -1;
        if (current == cacheVersion_ && current >= 0) {
            return;
        }
        // Marked stale first: a refresh that throws leaves nothing behind.
        cacheVersion_ = -1;
        const std::optional<RowChanges> changed =
            changes_ && cachePosition_ >= 0 ? changes_->changesSince(cachePosition_) : std::nullopt;
        if (changed) {
            cache_.refresh(*connection_, *changed);
        } else {
            cache_.clear();
        }
        // Commits recorded after `finished` may be missing from this
        // snapshot: the next refresh reads their rows again.
        cachePosition_ = finished;
        cacheVersion_ = current;
    }

    void endReadTransaction()
    {
        if (db_ && sqlite3_get_autocommit(db_) == 0) {
            sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
        }
    }

    const QString path_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    CancellationToken running_;  // guarded by mutex_, for close()
    bool stopping_ = false;

    // Used on the worker thread only.
    CancellationToken current_;
    const std::shared_ptr<const RowChangeLog> changes_;
    ReadCache cache_;
    qint64 cacheVersion_ = -1;
    qint64 cachePosition_ = -1;
    sqlite3* db_ = nullptr;
    std::optional<SqlConnection> connection_;
    std::thread thread_;
};

AppDatabaseReader::AppDatabaseReader(QString path, std::shared_ptr<const RowChangeLog> changes)
    : worker_(std::make_shared<AppDatabaseReaderWorker>(std::move(path), std::move(changes)))
{
}

AppDatabaseReader::~AppDatabaseReader()
{
    close();
}

QFuture<void> AppDatabaseReader::post(std::function<void(SqlConnection&)> fn, CancellationToken token)
{
    return worker_->post(std::move(fn), std::move(token));
}

void AppDatabaseReader::close()
{
    worker_->close();
}

}  // namespace corvane
