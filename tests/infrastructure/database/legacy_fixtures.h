// Fixtures for legacy encrypted library files: the sqlcipher command-line
// tool writes them under a test key; plain SQLite reads the results.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QThread>

namespace corvane::testing {

inline const QString kTestHexKey = QStringLiteral("00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6978");

// Runs SQL through the sqlcipher tool on the file (created when missing).
inline void runSqlcipher(const QString& path, const QString& sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlcipher"), {path, sql});
    ASSERT_TRUE(process.waitForFinished(30000)) << "sqlcipher did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    ASSERT_TRUE(process.readAllStandardError().isEmpty());
}

// The first column of every row of every statement, read by plain SQLite.
inline QStringList plainQuery(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QStringList values;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    sqlite3_exec(
        db, sql,
        [](void* context, int, char** columns, char**) {
            static_cast<QStringList*>(context)->append(QString::fromUtf8(columns[0] ? columns[0] : "NULL"));
            return 0;
        },
        &values, &error);
    EXPECT_EQ(error, nullptr) << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return values;
}

// A sqlcipher tool that keeps its connection open between statements, so
// that a test can copy the files it holds as a crash would leave them.
class SqlcipherSession {
public:
    explicit SqlcipherSession(const QString& path) : marker_(path + QStringLiteral(".done"))
    {
        process_.start(QStringLiteral("sqlcipher"), {path});
        EXPECT_TRUE(process_.waitForStarted());
    }
    ~SqlcipherSession() { kill(); }

    // Returns once the tool has run the statements.
    void run(const QString& sql)
    {
        QFile::remove(marker_);
        process_.write((sql + QStringLiteral("\n.shell touch '") + marker_ + QStringLiteral("'\n")).toUtf8());
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(marker_) && !deadline.hasExpired()) {
            process_.waitForReadyRead(20);
        }
        ASSERT_TRUE(QFile::exists(marker_)) << process_.readAllStandardError().toStdString();
        QFile::remove(marker_);
    }

    void kill()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

private:
    QProcess process_;
    QString marker_;
};

}  // namespace corvane::testing
