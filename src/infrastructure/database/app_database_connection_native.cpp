#include "infrastructure/database/app_database_connection_native.h"

#include "infrastructure/database/sql_value.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <dlfcn.h>
#include <mutex>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

constexpr char kCountSchemaSql[] = "SELECT count(*) FROM sqlite_master;";
// Files SQLite keeps beside a database that carry part of its content.
const QStringList kContentSideFiles = {QStringLiteral("-wal"), QStringLiteral("-journal")};

std::runtime_error fileError(const QString& what, const QString& path)
{
    return std::runtime_error((what + QStringLiteral(" ") + path + QStringLiteral(": ")).toStdString()
                              + std::strerror(errno));
}

bool isHexKey(const QString& key)
{
    if (key.size() != 64) {
        return false;
    }
    for (const QChar c : key) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            && !(c >= QLatin1Char('A') && c <= QLatin1Char('F'))) {
            return false;
        }
    }
    return true;
}

// SQLCipher exports the same symbols as the SQLite the program links, so it is
// loaded with local, deep binding and only reached through these pointers.
struct SqlCipher {
    decltype(&sqlite3_open_v2) openV2 = nullptr;
    decltype(&sqlite3_close_v2) closeV2 = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_prepare_v2) prepareV2 = nullptr;
    decltype(&sqlite3_bind_text) bindText = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_column_int64) columnInt64 = nullptr;
    decltype(&sqlite3_column_text) columnText = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;

    // nullptr when the library is not installed.
    static const SqlCipher* instance()
    {
        static const std::optional<SqlCipher> loaded = load();
        return loaded ? &*loaded : nullptr;
    }

private:
    static std::optional<SqlCipher> load()
    {
        void* library = dlopen("libsqlcipher.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (library == nullptr) {
            return std::nullopt;
        }
        SqlCipher api;
        bool complete = true;
        const auto resolve = [&](auto& pointer, const char* name) {
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(library, name));
            complete = complete && pointer != nullptr;
        };
        resolve(api.openV2, "sqlite3_open_v2");
        resolve(api.closeV2, "sqlite3_close_v2");
        resolve(api.errmsg, "sqlite3_errmsg");
        resolve(api.prepareV2, "sqlite3_prepare_v2");
        resolve(api.bindText, "sqlite3_bind_text");
        resolve(api.step, "sqlite3_step");
        resolve(api.columnInt64, "sqlite3_column_int64");
        resolve(api.columnText, "sqlite3_column_text");
        resolve(api.finalize, "sqlite3_finalize");
        // The library stays loaded for the life of the process.
        return complete ? std::optional<SqlCipher>(api) : std::nullopt;
    }
};

// A short-lived SQLCipher handle on one file, closed on every path.
class CipherHandle {
public:
    CipherHandle(const SqlCipher& api, const QString& path) : api_(api)
    {
        // An attached database takes the main one's flags, and the export
        // attaches a file that does not exist yet.
        const int rc = api_.openV2(QFile::encodeName(path).constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = db_ != nullptr ? api_.errmsg(db_) : "out of memory";
            api_.closeV2(db_);
            throw SqlError(message, rc);
        }
    }
    ~CipherHandle() { api_.closeV2(db_); }
    CipherHandle(const CipherHandle&) = delete;
    CipherHandle& operator=(const CipherHandle&) = delete;

    // Runs one statement to its end; the first column of the first row, if any.
    std::optional<qint64> run(const QString& sql, const std::optional<QString>& textArgument = std::nullopt)
    {
        sqlite3_stmt* statement = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (api_.prepareV2(db_, utf8.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            throw SqlError(api_.errmsg(db_));
        }
        const QByteArray argument = textArgument ? textArgument->toUtf8() : QByteArray();
        if (textArgument) {
            api_.bindText(statement, 1, argument.constData(), static_cast<int>(argument.size()), SQLITE_TRANSIENT);
        }
        std::optional<qint64> first;
        int rc = SQLITE_ROW;
        while ((rc = api_.step(statement)) == SQLITE_ROW) {
            if (!first) {
                first = api_.columnInt64(statement, 0);
            }
        }
        api_.finalize(statement);
        if (rc != SQLITE_DONE) {
            throw SqlError(api_.errmsg(db_), rc);
        }
        return first;
    }

private:
    const SqlCipher& api_;
    sqlite3* db_ = nullptr;
};

QString hexKeyPragma(const QString& key)
{
    return QStringLiteral("PRAGMA hexkey = '") + key + QStringLiteral("';");
}

bool canOpenWithHexKey(const SqlCipher& api, const QString& path, const QString& key)
{
    try {
        CipherHandle handle(api, path);
        handle.run(hexKeyPragma(key));
        handle.run(QString::fromLatin1(kCountSchemaSql));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes the decrypted content of `source` into the new plain file `target`
// and returns the schema version it carried over.
qint64 exportDecrypted(const SqlCipher& api, const QString& source, const QString& target, const QString& key)
{
    CipherHandle handle(api, source);
    handle.run(hexKeyPragma(key));
    handle.run(QString::fromLatin1(kCountSchemaSql));
    handle.run(QStringLiteral("PRAGMA wal_checkpoint(FULL);"));
    handle.run(QStringLiteral("PRAGMA journal_mode = DELETE;"));
    const qint64 version = handle.run(QStringLiteral("PRAGMA user_version;")).value_or(0);
    handle.run(QStringLiteral("ATTACH DATABASE ? AS plaintext KEY '';"), target);
    handle.run(QStringLiteral("SELECT sqlcipher_export('plaintext');"));
    // sqlcipher_export copies schema and data but not the schema version.
    handle.run(QStringLiteral("PRAGMA plaintext.user_version = %1;").arg(version));
    handle.run(QStringLiteral("DETACH DATABASE plaintext;"));
    return version;
}

// A short-lived plain SQLite handle on an existing file, closed on every path.
class PlainHandle {
public:
    explicit PlainHandle(const QString& path)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close_v2(db_);
            throw SqlError(message, rc);
        }
    }
    ~PlainHandle() { sqlite3_close_v2(db_); }
    PlainHandle(const PlainHandle&) = delete;
    PlainHandle& operator=(const PlainHandle&) = delete;

    // The first column of the first row as text; nullopt when the query fails.
    std::optional<QString> firstValue(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            return std::nullopt;
        }
        std::optional<QString> value;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (!value) {
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            }
        }
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE ? value : std::nullopt;
    }

private:
    sqlite3* db_ = nullptr;
};

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool renameFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Puts the converted file in the original's place with one rename. The side
// files of the encrypted original go first: a write-ahead log left beside the
// plain file would be replayed into it as garbage.
void replaceOriginal(const QString& path, const QString& converted, const QString& workFolder)
{
    QFile::setPermissions(converted, QFile::permissions(path));
    QStringList movedAside;
    const auto restore = [&] {
        for (const QString& suffix : movedAside) {
            renameFile(workFolder + QStringLiteral("/original") + suffix, path + suffix);
        }
    };
    for (const QString& suffix : kContentSideFiles) {
        if (QFileInfo::exists(path + suffix)) {
            if (!renameFile(path + suffix, workFolder + QStringLiteral("/original") + suffix)) {
                const std::runtime_error error = fileError(QStringLiteral("Could not move aside"), path + suffix);
                restore();
                throw error;
            }
            movedAside << suffix;
        }
    }
    if (!renameFile(converted, path)) {
        const std::runtime_error error = fileError(QStringLiteral("Could not replace"), path);
        restore();
        throw error;
    }
    QFile::remove(path + QStringLiteral("-shm"));
    syncFolder(QFileInfo(path).absolutePath());
}

// Converts a copy of the file, so that the only copy of the library is never
// rewritten in place; false when the key does not open it.
bool decryptWithHexKey(const QString& path, const QString& key)
{
    if (!isHexKey(key)) {
        return false;
    }
    const SqlCipher* api = SqlCipher::instance();
    if (api == nullptr) {
        return false;
    }
    const QFileInfo info(path);
    QTemporaryDir work(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                       + QStringLiteral(".conversion-XXXXXX"));
    if (!work.isValid()) {
        throw std::runtime_error("Could not create a folder to convert the legacy database in "
                                 + info.absolutePath().toStdString() + ": " + work.errorString().toStdString());
    }
    const QString source = work.filePath(QStringLiteral("source.sqlite"));
    const QString converted = work.filePath(QStringLiteral("converted.sqlite"));
    for (const QString& suffix : QStringList{QString()} + kContentSideFiles) {
        if (QFileInfo::exists(path + suffix) && !QFile::copy(path + suffix, source + suffix)) {
            throw std::runtime_error("Could not copy " + (path + suffix).toStdString() + " for its conversion");
        }
    }
    if (!canOpenWithHexKey(*api, source, key)) {
        return false;
    }
    const qint64 version = exportDecrypted(*api, source, converted, key);

    if (!canOpenPlaintext(converted)) {
        throw std::runtime_error(kLegacyNotDecryptedMessage);
    }
    {
        PlainHandle check(converted);
        if (check.firstValue("PRAGMA quick_check;") != QStringLiteral("ok")
            || check.firstValue("PRAGMA user_version;") != QString::number(version)) {
            throw std::runtime_error(kLegacyNotDecryptedMessage);
        }
    }
    replaceOriginal(path, converted, work.path());
    return true;
}

void createPrivateFolders(const QString& folder)
{
    if (QFileInfo(folder).isDir()) {
        return;
    }
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder) {
        createPrivateFolders(parent);
    }
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        throw fileError(QStringLiteral("Could not create the folder"), folder);
    }
}

// SQLite gives a new database's -wal and -shm files the mode of the database
// file itself, so the library is created 0600 before SQLite opens it, and a
// file of an older version is made private too.
void makePrivateDatabaseFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST) {
        throw fileError(QStringLiteral("Could not create"), path);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QByteArray file = name + suffix;
        struct stat info {};
        if (::stat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
            ::chmod(file.constData(), info.st_mode & 0700);
        }
    }
}

}  // namespace

void applyDefensiveSettings(sqlite3* db)
{
    for (const int option : {SQLITE_DBCONFIG_DEFENSIVE, SQLITE_DBCONFIG_TRUSTED_SCHEMA}) {
        const int wanted = option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0;
        int applied = -1;
        const int rc = sqlite3_db_config(db, option, wanted, &applied);
        if (rc != SQLITE_OK || applied != wanted) {
            throw SqlError("Could not apply the database's defensive settings", rc == SQLITE_OK ? SQLITE_ERROR : rc);
        }
    }
}

bool canOpenPlaintext(const QString& path)
{
    PlainHandle handle(path);
    return handle.firstValue(kCountSchemaSql).has_value();
}

void preparePlaintextDatabaseFile(const QString& path, const QString& legacyHexKey)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0) {
        return;
    }
    if (canOpenPlaintext(path)) {
        return;
    }
    if (decryptWithHexKey(path, legacyHexKey)) {
        return;
    }
    throw std::runtime_error(kLegacyNotOpenableMessage);
}

sqlite3* openAppDatabaseConnection(const QString& path, const QString& legacyHexKey)
{
    // SQLite's memory statistics take a global mutex on every allocation
    // and nothing reads them. This works only before SQLite first starts;
    // later it is refused and changes nothing.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    createPrivateFolders(QFileInfo(path).absolutePath());
    preparePlaintextDatabaseFile(path, legacyHexKey);
    makePrivateDatabaseFile(path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqlError(message, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    try {
        applyDefensiveSettings(db);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

}  // namespace corvane
