// A second worker with a read-only connection of its own to the library
// file, for long reads (search). In WAL mode it neither waits behind the
// writer's jobs nor holds them up; there is still only one writer. A job
// whose cancellation token is raised stops inside SQLite at its next step.
#pragma once

#include "core/utils/cancellation.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QFuture>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace corvane {

class AppDatabaseReaderWorker;
class RowChangeLog;

class AppDatabaseReader {
public:
    // Opens nothing yet: the connection opens at the first job, once the
    // caller made sure the file exists with its schema. `changes` is the
    // writer's record of changed rows, from which the kept entries of the
    // read cache refresh; without it they are rebuilt after every commit.
    AppDatabaseReader(QString path, std::shared_ptr<const RowChangeLog> changes = nullptr);
    // Lets the running job stop, then closes.
    ~AppDatabaseReader();
    AppDatabaseReader(const AppDatabaseReader&) = delete;
    AppDatabaseReader& operator=(const AppDatabaseReader&) = delete;

    // Runs fn on the reader's thread inside one read transaction (one
    // consistent snapshot). A job cancelled before or while it runs fails
    // with OperationCancelledError.
    QFuture<void> post(std::function<void(SqlConnection&)> fn, CancellationToken token);

    // Later jobs fail; the running one is cancelled.
    void close();

private:
    std::shared_ptr<AppDatabaseReaderWorker> worker_;
};

}  // namespace corvane
