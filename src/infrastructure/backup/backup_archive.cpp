/*
 * Writes an app directory into a ZIP and unpacks such a ZIP again, through libzip functions looked
 * up at first use. The writer walks the directory, registers each entry and adds the database
 * snapshot last; libzip reads the contents when the archive is closed. The reader goes twice over
 * the entries: the first pass checks names, kinds and declared sizes without writing, the second
 * unpacks what the first one recorded. Errors come in three kinds: BackupFileError for files and
 * the library, BackupArchiveFormatError for a ZIP libzip cannot read, BackupArchiveRejected for
 * content that is refused.
 */
#include "infrastructure/backup/backup_archive.h"

#include "core/utils/private_folders.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStorageInfo>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace corvane {

namespace {

// libzip is loaded the first time an archive is read or written, not linked:
// it brings OpenSSL's libcrypto (bound at load, thousands of symbols), whose
// loading every start paid, though only a backup or an import uses them.
#define CORVANE_LIBZIP_FUNCTIONS(X) \
    X(close) \
    X(dir_add) \
    X(discard) \
    X(error_fini) \
    X(error_init_with_code) \
    X(error_strerror) \
    X(fclose) \
    X(file_add) \
    X(file_get_external_attributes) \
    X(file_set_external_attributes) \
    X(file_set_mtime) \
    X(file_strerror) \
    X(fopen_index) \
    X(fread) \
    X(get_num_entries) \
    X(open) \
    X(register_progress_callback_with_state) \
    X(set_file_compression) \
    X(source_file) \
    X(source_free) \
    X(stat_index) \
    X(stat_init) \
    X(strerror)

// One pointer per function in the list above, so a new libzip call needs just one more X(...)
// line. A failure text that is not empty means some pointers may still be null; libzip() does not
// hand out such a table.
struct LibZip {
// X(fread) becomes decltype(&::zip_fread) fread = nullptr; the type comes from zip.h, so a call
// through the pointer is checked like a direct one.
#define CORVANE_LIBZIP_MEMBER(name) decltype(&::zip_##name) name = nullptr;
    CORVANE_LIBZIP_FUNCTIONS(CORVANE_LIBZIP_MEMBER)
#undef CORVANE_LIBZIP_MEMBER
    QString failure;
};

// Does not throw: the first problem is put into failure and the table is returned as far as it
// got. The version number makes QLibrary look for the library of that ABI, not for whichever one
// is installed.
LibZip loadLibZip()
{
    LibZip api;
    QLibrary library(QStringLiteral("zip"), CORVANE_LIBZIP_SOVERSION);
    if (!library.load()) {
        api.failure = library.errorString();
        return api;
    }
// For close this looks up the symbol "zip_close". The return inside the macro leaves loadLibZip()
// itself, so the first missing function ends the lookup.
#define CORVANE_LIBZIP_RESOLVE(name)                                                     \
    api.name = reinterpret_cast<decltype(api.name)>(library.resolve("zip_" #name));     \
    if (api.name == nullptr) {                                                           \
        api.failure = QStringLiteral("libzip has no zip_" #name);                        \
        return api;                                                                      \
    }
    CORVANE_LIBZIP_FUNCTIONS(CORVANE_LIBZIP_RESOLVE)
#undef CORVANE_LIBZIP_RESOLVE
    // Kept loaded for the rest of the process (QLibrary does not unload on destruction).
    return api;
}

// The static is set up once, also when several threads arrive together. A failed load is kept as
// well: each later call throws the same message without trying again.
const LibZip& libzip()
{
    static const LibZip api = loadLibZip();
    if (!api.failure.isEmpty()) {
        throw BackupFileError(("Cannot load the ZIP library: " + api.failure).toStdString());
    }
    return api;
}

constexpr qint64 kWriteBufferSize = 1024 * 1024;
// libzip's default (0) is level 9, which made a backup of a large library
// take over ten times as long as the snapshot and the fastest zip; level 1
// keeps the backup near that floor (bench/backup_benchmark.cpp).
constexpr zip_uint32_t kDeflateLevel = 1;

const QString kInvalidLayout = QStringLiteral("The selected backup ZIP has an invalid file layout.");

// An archive may unpack to this much whatever its size, and beyond it to at
// most kMaxExpansionRatio times its own size: a library's database and files
// compress a few times over, a crafted archive of zeros a thousand times.
constexpr quint64 kExpansionAllowance = 16ull * 1024 * 1024;
// Added to the allowance above: an archive of 2 MB may unpack to 16 + 2 * 100 = 216 MB.
constexpr quint64 kMaxExpansionRatio = 100;
// Larger than any file system holds: a size past it is a forged header.
constexpr quint64 kMaxPlausibleSize = quint64(1) << 50;

[[noreturn]] void throwInvalidArchive(const QString& reason)
{
    throw BackupArchiveRejected(QStringLiteral("The selected file is not a valid Corvane backup ZIP: ") + reason);
}

// Rounds up, so a single byte shows as 1 and 1048577 bytes as 2. The free space in the message
// about disk space is rounded down instead, so the two figures do not hide a small shortfall.
QString megabytes(quint64 bytes)
{
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

// To be called directly after the call that failed, since a later one may change errno.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

[[noreturn]] void throwFileError(const QString& what, const QString& path, const QString& reason)
{
    throw BackupFileError((what + QLatin1Char(' ') + path + QStringLiteral(": ") + reason).toStdString());
}

// ---- writing ----

void setEntryMetadata(zip_t* zip, zip_int64_t index, const struct stat& info)
{
    // The Unix mode in the upper half; the DOS directory flag for readers that look only there.
    const zip_uint32_t dosFlags = S_ISDIR(info.st_mode) ? 0x10 : 0;
    // A folder with mode 0700 has st_mode 0x41C0 and gets the attributes 0x41C00010.
    // isUnixSymlink() reads the same upper half when an archive comes back.
    if (libzip().file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         (static_cast<zip_uint32_t>(info.st_mode) << 16) | dosFlags)
            != 0
        || libzip().file_set_mtime(zip, static_cast<zip_uint64_t>(index), info.st_mtime, 0) != 0) {
        throw BackupFileError(libzip().strerror(zip));
    }
}

// Only registers the file. libzip opens and reads it when writeBackupArchive() closes the archive,
// so the path has to stay valid until then, which holds for the database snapshot too.
void addFileEntry(zip_t* zip, const QString& entryName, const QString& sourcePath, const struct stat& info)
{
    // The length as listed: a file that grows meanwhile (the log) is taken as it was.
    zip_source_t* source = libzip().source_file(zip, QFile::encodeName(sourcePath).constData(), 0,
                                           static_cast<zip_int64_t>(info.st_size));
    if (source == nullptr) {
        throwFileError(QStringLiteral("Cannot read"), sourcePath, QString::fromUtf8(libzip().strerror(zip)));
    }
    const zip_int64_t index = libzip().file_add(zip, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    // zip_file_add() takes over the source only when it succeeds. After a failure it still belongs
    // to this function and has to be freed; after a success it must not be.
    if (index < 0) {
        libzip().source_free(source);
        throw BackupFileError(libzip().strerror(zip));
    }
    if (libzip().set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0) {
        throw BackupFileError(libzip().strerror(zip));
    }
    setEntryMetadata(zip, index, info);
}

// Adds the folder's content, sorted by name, each folder before what it holds.
void addFolderContent(zip_t* zip, const QString& rootName, const QString& folder, const QString& relative,
                      qint64& totalBytes)
{
    // Hidden and system entries are listed too; without those filters Qt would leave some files
    // out of the backup unnoticed.
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        // Applies to the top level alone, where relative is empty. A file of that name further
        // down, such as attachments/data.sqlite, is stored like other files.
        if (relative.isEmpty()
            && (name == QLatin1String("data.sqlite") || name == QLatin1String("data.sqlite-wal")
                || name == QLatin1String("data.sqlite-shm"))) {
            continue;  // the live database: its snapshot is added last
        }
        const QString path = folder + QLatin1Char('/') + name;
        const QString entryRelative = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        struct stat info {};
        // lstat() describes a link itself and not what it points to, so a link matches neither
        // branch below and is left out.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            throwFileError(QStringLiteral("Cannot read"), path, errnoText());
        }
        if (S_ISDIR(info.st_mode)) {
            const zip_int64_t index = libzip().dir_add(
                zip, (rootName + QLatin1Char('/') + entryRelative + QLatin1Char('/')).toUtf8().constData(),
                ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                throw BackupFileError(libzip().strerror(zip));
            }
            setEntryMetadata(zip, index, info);
            // The folder's own entry is already added, so it precedes its content. With relative
            // "attachments" and name "a.png" the next level stores rootName/attachments/a.png.
            addFolderContent(zip, rootName, path, entryRelative, totalBytes);
        } else if (S_ISREG(info.st_mode)) {
            addFileEntry(zip, rootName + QLatin1Char('/') + entryRelative, path, info);
            // Adds the same size that addFileEntry() gave libzip as the length, so the total fits
            // the bytes that are read at the close.
            totalBytes += info.st_size;
        }
        // Links, sockets and devices are neither followed nor stored.
    }
}

// libzip calls this during zip_close() with a fraction from 0 to 1: 0.25 of a total of 800 bytes
// is reported as 200. The state is the relay that writeBackupArchive() registered, whose total has
// to be set by then.
void reportZipProgress(zip_t*, double fraction, void* state)
{
    auto* progress = static_cast<BackupProgressRelay*>(state);
    progress->report(static_cast<qint64>(fraction * static_cast<double>(progress->total())));
}

// ---- reading ----

struct ReaderHandle {
    // Closes the archive on each way out of extractBackupArchive(), exceptions included. It
    // discards, as a reader has no changes to write. The pointer stays null when opening failed,
    // and then there is nothing to close.
    zip_t* zip = nullptr;
    ~ReaderHandle()
    {
        if (zip != nullptr) {
            libzip().discard(zip);
        }
    }
};

QString zipErrorText(int code)
{
    zip_error_t error;
    libzip().error_init_with_code(&error, code);
    // Copied into a QString before zip_error_fini(), which may free the text it points to.
    const QString text = QString::fromUtf8(libzip().error_strerror(&error));
    libzip().error_fini(&error);
    return text;
}

// What the first pass of extractBackupArchive() found out about an entry. The second pass works
// from these records and does not ask the archive for names or sizes again.
struct CheckedEntry {
    zip_uint64_t index = 0;
    QString name;         // backslashes turned into "/", trimmed
    bool isFolder = false;
    // Stays 0 when the archive states no size; extractFile() then refuses the entry at its first
    // byte.
    quint64 declaredSize = 0;
    // Has a meaning only when hasModifiedAt is true.
    time_t modifiedAt = 0;
    bool hasModifiedAt = false;
};

// The upper 16 bits hold the Unix mode if the entry was made on Unix: attributes 0xA1FF0000 give
// mode 0xA1FF, whose type bits mark a link. Entries from other systems, or with attributes that
// cannot be read, count as no link.
bool isUnixSymlink(zip_t* zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (libzip().file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The added slash matters: /data/extracted2/x starts with /data/extracted but does not lie inside
// it. Both paths have to be cleaned before the call.
bool isInsideOrEqual(const QString& target, const QString& folder)
{
    return target == folder || target.startsWith(folder + QLatin1Char('/'));
}

void extractFile(zip_t* zip, const CheckedEntry& entry, const QString& target, BackupProgressRelay* progress)
{
    // The ZIP may list a file without an entry for its folder, or before it, so the parent folders
    // are made here.
    const QString parent = QFileInfo(target).path();
    if (!createPrivateFolders(parent)) {
        throwFileError(QStringLiteral("Cannot create folder"), parent, errnoText());
    }
    // What the import unpacks becomes the library: private from the start.
    QFile output(target);
    // NewOnly fails on an existing file, so two names that the file system takes for one, such as
    // names differing in case, cannot overwrite each other. The permissions are given with the
    // creation, so there is no moment in which others can read the file.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throwFileError(QStringLiteral("Cannot write"), target, output.errorString());
    }
    zip_file_t* file = libzip().fopen_index(zip, entry.index, 0);
    if (file == nullptr) {
        throw BackupArchiveFormatError(libzip().strerror(zip));
    }
    std::vector<char> buffer(static_cast<size_t>(kWriteBufferSize));
    quint64 written = 0;
    try {
        for (;;) {
            const zip_int64_t count = libzip().fread(file, buffer.data(), buffer.size());
            // Trouble with the ZIP's own data becomes a BackupArchiveFormatError, trouble with the
            // disk a file error, so the import can tell the person which of the two it was.
            if (count < 0) {
                throw BackupArchiveFormatError(libzip().file_strerror(file));
            }
            if (count == 0) {
                break;
            }
            // Checked before the chunk is written: not one byte lands past the declared size.
            written += static_cast<quint64>(count);
            if (written > entry.declaredSize) {
                throwInvalidArchive(QStringLiteral("%1 holds more data than it declares.").arg(entry.name));
            }
            if (output.write(buffer.data(), count) != count) {
                throwFileError(QStringLiteral("Cannot write"), target, output.errorString());
            }
            if (progress != nullptr) {
                progress->advance(count);
            }
        }
    } catch (...) {
        // The libzip file handle has no owner object, so it is closed by hand on this path and on
        // the normal one. The part already written stays on disk; importBackupArchive() removes it
        // with the staging folder.
        libzip().fclose(file);
        throw;
    }
    libzip().fclose(file);
    if (!output.flush()) {
        throwFileError(QStringLiteral("Cannot write"), target, output.errorString());
    }
    // Comes after flush(), because a later write would set the time to now again, and before
    // close(), because setFileTime() needs an open file.
    if (entry.hasModifiedAt) {
        output.setFileTime(QDateTime::fromSecsSinceEpoch(entry.modifiedAt), QFileDevice::FileModificationTime);
    }
    output.close();
}

}  // namespace

void writeBackupArchive(const QString& archivePath, const QString& appDirectory, const QString& rootName,
                        const QString& databaseSnapshotPath, BackupProgressRelay* progress)
{
    int errorCode = 0;
    // ZIP_EXCL makes this fail if a file already exists at the path, so an older archive is not
    // extended by accident.
    zip_t* zip = libzip().open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_EXCL, &errorCode);
    if (zip == nullptr) {
        throwFileError(QStringLiteral("Cannot create"), archivePath, zipErrorText(errorCode));
    }
    try {
        qint64 totalBytes = 0;
        addFolderContent(zip, rootName, QDir::cleanPath(appDirectory), QString(), totalBytes);
        struct stat snapshot {};
        if (::stat(QFile::encodeName(databaseSnapshotPath).constData(), &snapshot) != 0) {
            throwFileError(QStringLiteral("Cannot read"), databaseSnapshotPath, errnoText());
        }
        // Stands in for the live database files that addFolderContent() left out at the top level.
        // The archive so has one complete data.sqlite and no WAL file beside it, which
        // extractBackupArchive() would refuse.
        addFileEntry(zip, rootName + QStringLiteral("/data.sqlite"), databaseSnapshotPath, snapshot);
        totalBytes += snapshot.st_size;
        if (progress != nullptr) {
            // The total is set before the callback is registered, as reportZipProgress()
            // multiplies by it. The precision of 0.001 limits the calls to about one per
            // thousandth of the work.
            progress->setTotal(totalBytes);
            libzip().register_progress_callback_with_state(zip, 0.001, reportZipProgress, nullptr, progress);
        }
        // libzip reads the files and writes a temporary file here, renamed
        // over archivePath only when complete.
        if (libzip().close(zip) != 0) {
            throw BackupFileError(libzip().strerror(zip));
        }
        if (progress != nullptr) {
            progress->report(totalBytes);
        }
    } catch (...) {
        // A failed zip_close() leaves the archive open, so it has to be discarded just as after an
        // earlier error. Discarding also frees the sources already added.
        libzip().discard(zip);
        throw;
    }
}

// No value means that the space is unknown, and extractBackupArchive() then skips its disk check.
// bytesAvailable() counts what the current user may use, which can be less than what is free.
std::optional<qint64> availableBytesOnVolume(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady()) {
        return std::nullopt;
    }
    return storage.bytesAvailable();
}

// The checks on names and sizes are finished before the first file is written. A failure while
// unpacking leaves the files written so far, and the caller has to remove them. An empty
// availableBytes function skips the disk check, a null progress the reports.
BackupArchiveExtraction extractBackupArchive(const QString& archivePath, const QString& targetFolder,
                                             const AvailableBytesFunction& availableBytes,
                                             BackupProgressRelay* progress)
{
    ReaderHandle reader;
    int errorCode = 0;
    // ZIP_CHECKCONS has libzip compare the archive's headers with each other and fail at the open
    // if they disagree.
    reader.zip = libzip().open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (reader.zip == nullptr) {
        throw BackupArchiveFormatError(zipErrorText(errorCode).toStdString());
    }
    zip_t* zip = reader.zip;
    const zip_int64_t count = libzip().get_num_entries(zip, 0);
    if (count <= 0) {
        throw BackupArchiveRejected(QStringLiteral("The selected backup ZIP is empty."));
    }

    static const QRegularExpression drivePattern(QStringLiteral("^[A-Za-z]:/"));
    std::vector<CheckedEntry> entries;
    QSet<QString> topLevelNames;
    QSet<QString> seenNames;
    QSet<QString> filePaths;
    QSet<QString> folderPaths;
    bool hasDatabase = false;
    bool hasWalFiles = false;
    bool hasRollbackJournal = false;
    quint64 declaredTotal = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        if (isUnixSymlink(zip, index)) {
            throw BackupArchiveRejected(QStringLiteral("The selected backup ZIP contains unsupported symbolic links."));
        }
        zip_stat_t stat;
        libzip().stat_init(&stat);
        if (libzip().stat_index(zip, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            throw BackupArchiveFormatError(libzip().strerror(zip));
        }
        CheckedEntry entry;
        entry.index = index;
        // Backslashes are turned first, so the checks below see ..\x as ../x and C:\x as C:/x.
        entry.name = QString::fromUtf8(stat.name).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
        const QString& name = entry.name;
        // Used for judging the name, not for unpacking. Cleaning folds a path such as app/../../x
        // into ../x, which the test below then catches.
        const QString cleaned = QDir::cleanPath(name);
        if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || drivePattern.match(name).hasMatch()
            || cleaned == QLatin1String(".") || cleaned == QLatin1String("..")
            || cleaned.startsWith(QLatin1String("../"))) {
            throw BackupArchiveRejected(kInvalidLayout);
        }
        const QStringList segments = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // A "." or ".." anywhere, or a control character, has no place in a
        // backup this application writes (a top folder "." would make the
        // staging folder itself the library); two entries for one path would
        // let the second silently replace the first.
        bool hasBadSegment = segments.isEmpty();
        for (const QString& segment : segments) {
            hasBadSegment = hasBadSegment || segment == QLatin1String("..") || segment == QLatin1String(".")
                            || std::any_of(segment.begin(), segment.end(), [](QChar c) { return c.unicode() < 0x20; });
        }
        // The cleaned name has no doubled or trailing slash, so app/a//b repeats app/a/b, and a
        // folder app/a/ repeats a file app/a.
        if (hasBadSegment || seenNames.contains(cleaned)) {
            throw BackupArchiveRejected(kInvalidLayout);
        }
        seenNames.insert(cleaned);
        // ZIP has no separate kind for folders: a trailing slash in the name marks one.
        entry.isFolder = name.endsWith(QLatin1Char('/'));
        // Every folder above an entry must stay a folder: a file entry at a
        // path another entry passes through could never be unpacked.
        QString above;
        // For app/files/a.txt this records app and app/files as folders; the full path then goes
        // into filePaths. The last segment is left out, as the entry itself decides what it is.
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            above += (i == 0 ? QString() : QStringLiteral("/")) + segments[i];
            folderPaths.insert(above);
        }
        if (entry.isFolder) {
            folderPaths.insert(segments.join(QLatin1Char('/')));
        } else {
            filePaths.insert(segments.join(QLatin1Char('/')));
        }
        topLevelNames.insert(segments.first());
        // Two segments mean directly inside the top folder. A database further down, such as
        // app/old/data.sqlite, is neither taken for the library's nor refused.
        if (segments.size() == 2) {
            hasDatabase = hasDatabase || segments[1] == QLatin1String("data.sqlite");
            hasWalFiles = hasWalFiles || segments[1] == QLatin1String("data.sqlite-wal")
                          || segments[1] == QLatin1String("data.sqlite-shm");
            hasRollbackJournal = hasRollbackJournal || segments[1] == QLatin1String("data.sqlite-journal");
        }
        entry.declaredSize = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
        entry.hasModifiedAt = (stat.valid & ZIP_STAT_MTIME) != 0;
        entry.modifiedAt = stat.mtime;
        if (!entry.isFolder) {
            // Stored data unpacks to exactly its own length; no size passes
            // the plausible bound; and the sum must not wrap.
            const bool stored = (stat.valid & ZIP_STAT_COMP_METHOD) != 0 && stat.comp_method == ZIP_CM_STORE
                                && (stat.valid & ZIP_STAT_COMP_SIZE) != 0;
            // The order of the tests matters: the first ensures that the entry's size is within
            // the bound, so the subtraction in the last cannot go below zero and wrap. Comparing
            // with what is left also avoids adding up to a value that overflows.
            if (entry.declaredSize > kMaxPlausibleSize || (stored && stat.comp_size != stat.size)
                || declaredTotal > kMaxPlausibleSize - entry.declaredSize) {
                throwInvalidArchive(QStringLiteral("%1 declares an implausible size.").arg(name));
            }
            declaredTotal += entry.declaredSize;
        }
        entries.push_back(entry);
    }
    // Waits until the entries are all known, since app/a/b may come before or after app/a. With
    // both in the archive, app/a is in the two sets and the archive is refused.
    for (const QString& file : filePaths) {
        if (folderPaths.contains(file)) {
            throw BackupArchiveRejected(kInvalidLayout);
        }
    }
    // The app directory is the one top-level name allowed. A second one, even a stray file beside
    // it, is refused, because the result can name just one directory as the library.
    if (topLevelNames.size() != 1) {
        throw BackupArchiveRejected(QStringLiteral("The selected backup ZIP must contain one Corvane app directory."));
    }
    if (!hasDatabase) {
        throw BackupArchiveRejected(QStringLiteral("The selected backup ZIP is missing data.sqlite."));
    }
    if (hasWalFiles) {
        throw BackupArchiveRejected(
            QStringLiteral("The selected backup ZIP contains live SQLite WAL files and cannot be imported safely."));
    }
    if (hasRollbackJournal) {
        // SQLite would roll the journal back into the file while checking it:
        // the database was copied in the middle of a write.
        throw BackupArchiveRejected(QStringLiteral(
            "The selected backup ZIP contains a data.sqlite file that cannot be validated: it comes with the rollback "
            "journal of an unfinished write (data.sqlite-journal)."));
    }
    const std::optional<qint64> available = availableBytes ? availableBytes(targetFolder) : std::nullopt;
    // A negative answer counts as no free space, since a plain cast to unsigned would make it
    // huge. An archive that needs exactly the space available passes.
    if (available && declaredTotal > static_cast<quint64>(std::max<qint64>(*available, 0))) {
        throw BackupArchiveRejected(
            QStringLiteral("The selected backup ZIP needs %1 MB of free disk space to import; only %2 MB are free.")
                .arg(megabytes(declaredTotal))
                .arg(*available / (1024 * 1024)));
    }
    const auto archiveSize = static_cast<quint64>(std::max<qint64>(QFileInfo(archivePath).size(), 0));
    if (declaredTotal > kExpansionAllowance + archiveSize * kMaxExpansionRatio) {
        throwInvalidArchive(QStringLiteral("it would unpack to %1 MB from %2 MB, far more than a backup expands.")
                                .arg(megabytes(declaredTotal), megabytes(archiveSize)));
    }

    const QString root = QDir::cleanPath(targetFolder);
    if (progress != nullptr) {
        // The same sum that extractFile() works towards with advance(), chunk by chunk.
        progress->setTotal(static_cast<qint64>(declaredTotal));
    }
    for (const CheckedEntry& entry : entries) {
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + entry.name);
        // The first pass judged the names; this tests the full path that is really about to be
        // written.
        if (!isInsideOrEqual(target, root)) {
            throw BackupArchiveRejected(kInvalidLayout);
        }
        if (entry.isFolder) {
            if (!createPrivateFolders(target)) {
                throwFileError(QStringLiteral("Cannot create folder"), target, errnoText());
            }
        } else {
            extractFile(zip, entry, target, progress);
        }
    }
    BackupArchiveExtraction result;
    // The set holds exactly one name after the check above, so begin() can be read.
    result.rootName = *topLevelNames.begin();
    result.appDirectory = root + QLatin1Char('/') + result.rootName;
    return result;
}

}  // namespace corvane
