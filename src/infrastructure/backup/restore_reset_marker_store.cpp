/*
 * Keeps one small JSON record on disk so that it survives a crash at any point of a write. A
 * marker is turned into text by toJson, written to a ".tmp" sibling, synced and renamed into
 * place; read goes the other way through fromJson, which checks the shape. repairInterruptedWrite
 * settles a leftover ".tmp" and belongs before the first read after a start, since read looks only
 * at the final name. The store holds just the path and the observer, so each call works from what
 * is on disk.
 */
#include "infrastructure/backup/restore_reset_marker_store.h"

#include "core/utils/json.h"
#include "core/utils/private_folders.h"
#include "infrastructure/storage/storage_errors.h"
#include "infrastructure/storage/storage_file_system.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// An absent value is written as null instead of being left out; readOptionalText takes both forms
// as none, so the value survives a round trip.
OrderedJson optionalText(const std::optional<QString>& value)
{
    return value ? OrderedJson(toJsonString(*value)) : OrderedJson(nullptr);
}

// Missing and null both mean none, but a value of another type is an error: a number here throws
// instead of being converted.
std::optional<QString> readOptionalText(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw RestoreResetMarkerFormatError(std::string("Restore-reset marker field ") + key + " must be a string.");
    }
    return fromJsonString(*it);
}

[[noreturn]] void throwFileError(const QString& what, const QString& path, const QString& reason)
{
    throw FileSystemException(fileSystemErrorMessage(what, path, reason), path);
}

}  // namespace

bool RestoreResetMarker::isActive() const
{
    // Phases are compared exactly, case included. Any other text counts as active, even a phase
    // this code does not know, so removeInactiveMarker leaves such a marker alone.
    return restoreResetRequired && phase != QStringLiteral("COMPLETED") && phase != QStringLiteral("FAILED");
}

// The overrides can set a field but not clear it, because nullopt means "keep". Counts,
// fingerprint, creation time and failure reason are carried over unchanged.
RestoreResetMarker RestoreResetMarker::copyWith(const QString& newPhase, std::optional<QString> newRestoreId,
                                                std::optional<QString> newSyncGenerationId,
                                                std::optional<bool> newRestoreResetRequired) const
{
    RestoreResetMarker copy = *this;
    copy.phase = newPhase;
    if (newRestoreId) {
        copy.restoreId = std::move(newRestoreId);
    }
    if (newSyncGenerationId) {
        copy.syncGenerationId = std::move(newSyncGenerationId);
    }
    if (newRestoreResetRequired) {
        copy.restoreResetRequired = *newRestoreResetRequired;
    }
    return copy;
}

QByteArray RestoreResetMarker::toJson() const
{
    OrderedJson counts = OrderedJson::object();
    // The counts become an object keyed by name, so a name listed twice ends up as one entry with
    // the later count.
    for (const auto& [name, count] : expectedCounts) {
        counts[toJsonString(name)] = count;
    }
    OrderedJson json = OrderedJson::object();
    json["restoreResetRequired"] = restoreResetRequired;
    json["clientRestoreId"] = toJsonString(clientRestoreId);
    json["phase"] = toJsonString(phase);
    json["expectedCounts"] = counts;
    json["backupFingerprint"] = optionalText(backupFingerprint);
    json["backupCreatedAt"] = optionalText(backupCreatedAt);
    json["restoreId"] = optionalText(restoreId);
    json["syncGenerationId"] = optionalText(syncGenerationId);
    json["failureReason"] = optionalText(failureReason);
    return dumpJsonPretty(json);
}

RestoreResetMarker RestoreResetMarker::fromJson(const QByteArray& text)
{
    OrderedJson json;
    // Parser errors are turned into the marker's own error type, so callers such as
    // repairInterruptedWrite need to catch only one type for any malformed text.
    try {
        json = parseJson(text);
    } catch (const JsonFormatError& error) {
        throw RestoreResetMarkerFormatError(error.what());
    }
    if (!json.is_object()) {
        throw RestoreResetMarkerFormatError("The restore-reset marker must be a JSON object.");
    }
    const auto required = json.find("restoreResetRequired");
    const auto clientRestoreId = json.find("clientRestoreId");
    const auto phase = json.find("phase");
    // Presence is tested before type, since an end iterator must not be dereferenced. Only these
    // three fields are mandatory; the rest may be missing or null.
    if (required == json.end() || !required->is_boolean() || clientRestoreId == json.end()
        || !clientRestoreId->is_string() || phase == json.end() || !phase->is_string()) {
        throw RestoreResetMarkerFormatError(
            "The restore-reset marker needs restoreResetRequired, clientRestoreId and phase.");
    }
    RestoreResetMarker marker;
    marker.restoreResetRequired = required->get<bool>();
    marker.clientRestoreId = fromJsonString(*clientRestoreId);
    marker.phase = fromJsonString(*phase);
    if (const auto counts = json.find("expectedCounts"); counts != json.end() && !counts->is_null()) {
        if (!counts->is_object()) {
            throw RestoreResetMarkerFormatError("The restore-reset marker's expectedCounts must be an object.");
        }
        for (const auto& [name, value] : counts->items()) {
            // Only whole JSON numbers pass: 12 is accepted, while 1.5 and "12" are refused.
            if (!value.is_number_integer()) {
                throw RestoreResetMarkerFormatError("The restore-reset marker's counts must be integers.");
            }
            marker.expectedCounts.emplace_back(fromJsonString(name), value.get<qint64>());
        }
    }
    marker.backupFingerprint = readOptionalText(json, "backupFingerprint");
    marker.backupCreatedAt = readOptionalText(json, "backupCreatedAt");
    marker.restoreId = readOptionalText(json, "restoreId");
    marker.syncGenerationId = readOptionalText(json, "syncGenerationId");
    marker.failureReason = readOptionalText(json, "failureReason");
    return marker;
}

// For an app directory "/data/app/" the marker lies directly in "/data". cleanPath drops the
// trailing slash first; with it, QFileInfo would take "/data/app" itself as the folder, and the
// marker would be inside the directory that gets swapped.
LocalRestoreResetMarkerStore::LocalRestoreResetMarkerStore(const QString& appRootPath,
                                                           FileSystemStepObserver afterEachStep)
    : markerFilePath_(QFileInfo(QDir::cleanPath(appRootPath)).dir().filePath(QString::fromLatin1(kFileName))),
      afterEachStep_(std::move(afterEachStep))
{
}

std::optional<RestoreResetMarker> LocalRestoreResetMarkerStore::read() const
{
    QFile file(markerFilePath_);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throwFileError(QStringLiteral("Cannot read"), markerFilePath_, file.errorString());
    }
    const QByteArray content = file.readAll();
    // A blank file is treated like a missing one, so it does not reach the parser and raise a
    // format error.
    if (content.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return RestoreResetMarker::fromJson(content);
}

void LocalRestoreResetMarkerStore::write(const RestoreResetMarker& marker) const
{
    const auto step = [this] {
        // The observer is optional, and calling an empty std::function would throw.
        if (afterEachStep_) {
            afterEachStep_();
        }
    };
    const QString folder = QFileInfo(markerFilePath_).path();
    if (!QFileInfo(folder).isDir()) {
        if (!createPrivateFolders(folder)) {
            throwFileError(QStringLiteral("Cannot create folder"), folder, QString::fromLocal8Bit(std::strerror(errno)));
        }
        step();
    }
    const QString temporaryPath = markerFilePath_ + QStringLiteral(".tmp");
    const QByteArray temporaryName = QFile::encodeName(temporaryPath);
    const QByteArray json = marker.toJson();
    // O_TRUNC discards what an earlier interrupted write left, and O_NOFOLLOW makes the open fail
    // if the name is a symbolic link. The mode given here counts only when the file is created.
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throwFileError(QStringLiteral("Cannot write"), temporaryPath, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::fchmod(fd, 0600);  // a ".tmp" left by an older version may be readable by others
    step();
    qsizetype written = 0;
    // write may take fewer bytes than asked. If 300 of 500 go out first, the next round sends the
    // remaining 200 from offset 300. A call interrupted by a signal before writing anything is
    // simply repeated.
    while (written < json.size()) {
        const ssize_t count = ::write(fd, json.constData() + written, static_cast<size_t>(json.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // errno is saved first because close may overwrite it before the message is built.
            const int error = errno;
            ::close(fd);
            throwFileError(QStringLiteral("Cannot write"), temporaryPath, QString::fromLocal8Bit(std::strerror(error)));
        }
        written += count;
        step();
    }
    // On the disk before the rename: a crash never leaves the new name on a torn file.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throwFileError(QStringLiteral("Cannot write"), temporaryPath, QString::fromLocal8Bit(std::strerror(error)));
    }
    ::close(fd);
    // One rename replaces the old marker: there is no moment without one.
    if (std::rename(temporaryName.constData(), QFile::encodeName(markerFilePath_).constData()) != 0) {
        throwFileError(QStringLiteral("Cannot rename"), temporaryPath, QString::fromLocal8Bit(std::strerror(errno)));
    }
    step();
    // Syncing the folder makes the rename itself durable across a power loss. The new marker is
    // already in place by now, so a failure here is not reported.
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

// The final name decides. If a marker exists, the ".tmp" is dropped unread; if not, the ".tmp" is
// the only copy and is checked before it is promoted.
void LocalRestoreResetMarkerStore::repairInterruptedWrite() const
{
    const QString temporaryPath = markerFilePath_ + QStringLiteral(".tmp");
    if (!pathEntryExists(temporaryPath)) {
        return;
    }
    if (!pathEntryExists(markerFilePath_)) {
        QFile temporary(temporaryPath);
        const QFileInfo info(temporaryPath);
        // Only a regular file can be promoted; a link or a folder under this name goes straight to
        // removal.
        if (info.isFile() && !info.isSymLink() && temporary.open(QIODevice::ReadOnly)) {
            const QByteArray content = temporary.readAll();
            temporary.close();
            bool complete = false;
            try {
                // Parsing serves as the completeness test, and its result is thrown away. Text cut
                // off partway lacks its closing brace, so it fails to parse.
                RestoreResetMarker::fromJson(content);
                complete = true;
            } catch (const RestoreResetMarkerFormatError&) {
            }
            if (complete
                && std::rename(QFile::encodeName(temporaryPath).constData(),
                               QFile::encodeName(markerFilePath_).constData())
                       == 0) {
                return;
            }
        }
    }
    // Beside a marker the ".tmp" is a write that never took place; alone
    // and torn it holds nothing to keep.
    removePathEntry(temporaryPath);
}

void LocalRestoreResetMarkerStore::removeInactiveMarker() const
{
    // Exceptions from read are passed on, so an unreadable marker reaches the caller before clear
    // could delete it.
    const std::optional<RestoreResetMarker> marker = read();
    if (marker && !marker->isActive()) {
        clear();
    }
}

void LocalRestoreResetMarkerStore::clear() const
{
    // QFile::remove just returns false for a missing file, so clearing an empty store is fine.
    QFile::remove(markerFilePath_);
    QFile::remove(markerFilePath_ + QStringLiteral(".tmp"));
}

}  // namespace corvane
