/*
 * Translates between the root-relative paths kept in the database and absolute ones, mostly by
 * string work, and builds names for new attachment files. Both directions rest on
 * normalizePosixPath, which folds "." and ".." without looking at the disk, so a link in the path
 * is not followed there. resolveAttachmentFilePath adds the check that does take links into
 * account. The layout holds nothing but the root string, so its const methods need no particular
 * order of calls. For a new file, the sanitisers run first and buildManagedStoragePath then cuts
 * the result to length.
 */
#include "infrastructure/storage/app_storage_layout.h"

#include "infrastructure/storage/storage_errors.h"
#include "infrastructure/storage/storage_file_system.h"

#include <QtCore/QDir>
#include <QtCore/QStringList>

#include <algorithm>

namespace corvane {

namespace {

const QLatin1Char kSeparator('/');

// Accepts ASCII only, where QChar's own letter test takes letters of other scripts too.
// buildManagedStoragePath relies on this: it counts one character as one byte.
bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

bool isAbsolutePath(const QString& path)
{
    return path.startsWith(kSeparator);
}

// The last component, ignoring trailing separators.
QString lastComponent(const QString& path)
{
    QString trimmed = path;
    // The size test keeps a lone "/" from being chopped away. For "/" the result is then empty,
    // the case rootFolderName checks for.
    while (trimmed.size() > 1 && trimmed.endsWith(kSeparator)) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(kSeparator);
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QStringList segmentsOf(const QString& normalizedAbsolute)
{
    return normalizedAbsolute.split(kSeparator, Qt::SkipEmptyParts);
}

}  // namespace

// Builds the result as a stack of segments: a name is pushed and ".." pops the name before it.
// Splitting with SkipEmptyParts is what collapses repeated and trailing separators.
QString normalizePosixPath(const QString& path)
{
    const bool absolute = isAbsolutePath(path);
    QStringList kept;
    for (const QString& segment : path.split(kSeparator, Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".")) {
            continue;
        }
        if (segment == QLatin1String("..")) {
            // A kept ".." can't be popped, as it stands for a parent that has no name here. So
            // "a/../../b" gives "../b", while "/../b" gives "/b" because an absolute path drops
            // the surplus "..".
            if (!kept.isEmpty() && kept.last() != QLatin1String("..")) {
                kept.removeLast();
            } else if (!absolute) {
                kept.append(segment);
            }
            continue;
        }
        kept.append(segment);
    }
    const QString joined = kept.join(kSeparator);
    if (absolute) {
        return kSeparator + joined;
    }
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString fileNameExtension(const QString& fileName)
{
    const QString name = lastComponent(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both -1 (no dot) and 0 (a dot that starts the name): "a.tar.gz" gives ".gz",
    // ".profile" gives nothing.
    return dot <= 0 ? QString() : name.mid(dot);
}

AppStorageLayout::AppStorageLayout(QString appRootPath) : appRootPath_(std::move(appRootPath)) {}

QString AppStorageLayout::entryPath(const QString& name) const
{
    return appRootPath_ + kSeparator + name;
}

QString AppStorageLayout::databaseFilePath() const
{
    return entryPath(QStringLiteral("data.sqlite"));
}

QString AppStorageLayout::attachmentsDirectoryPath() const
{
    return entryPath(QStringLiteral("attachments"));
}

QString AppStorageLayout::thumbnailsDirectoryPath() const
{
    return entryPath(QStringLiteral("thumbnails"));
}

QString AppStorageLayout::metadataFilePath() const
{
    return entryPath(QStringLiteral("corvane.storage.json"));
}

QString AppStorageLayout::rootFolderName() const
{
    const QString root = normalizePosixPath(appRootPath_);
    const QString name = lastComponent(root);
    return name.isEmpty() || name == QLatin1String("/") ? root : name;
}

QString AppStorageLayout::normalizeStoragePath(const QString& path)
{
    QString slashed = path;
    // Backslashes must become "/" before normalising, or "a\..\b" would pass as one odd segment
    // instead of folding to "b".
    slashed.replace(QLatin1Char('\\'), kSeparator);
    QString normalized = normalizePosixPath(slashed);
    if (normalized == QLatin1String(".") || normalized == QLatin1String("/")) {
        return {};
    }
    qsizetype start = 0;
    while (start < normalized.size() && normalized.at(start) == kSeparator) {
        ++start;
    }
    return normalized.mid(start);
}

// The absolute test has to come first, since normalizeStoragePath strips the leading "/" and would
// turn an outside path into one below the root.
QString AppStorageLayout::resolveStoragePath(const QString& storagePath) const
{
    if (isAbsolutePath(storagePath)) {
        return normalizePosixPath(storagePath);
    }
    const QString normalized = normalizeStoragePath(storagePath);
    if (normalized.isEmpty()) {
        return normalizePosixPath(appRootPath_);
    }
    // After normalising, ".." can only stand at the front, so looking at the start is enough:
    // "a/../../b" has become "../b" and is refused. The slash in the prefix lets a plain name such
    // as "..notes" through.
    if (normalized == QLatin1String("..") || normalized.startsWith(QLatin1String("../"))) {
        throw StoragePathError(storagePath);
    }
    QString joined = appRootPath_;
    for (const QString& segment : normalized.split(kSeparator, Qt::SkipEmptyParts)) {
        if (segment != QLatin1String(".")) {
            joined += kSeparator + segment;
        }
    }
    return normalizePosixPath(joined);
}

// resolveStoragePath hands back absolute paths unchecked, so the containment test here is what
// limits them. The exception carries the path as it was stored, not the resolved one.
QString AppStorageLayout::resolveAttachmentFilePath(const QString& storagePath) const
{
    const QString resolved = resolveStoragePath(storagePath);
    if (!isInsideFolderResolvingLinks(resolved, attachmentsDirectoryPath())) {
        throw StoragePathError(storagePath);
    }
    return resolved;
}

QString AppStorageLayout::toStoredRelativePath(const QString& absolutePath) const
{
    // Both sides are made absolute against the current directory and normalised, since the segment
    // comparison below only works on paths of the same form.
    const QString root = normalizePosixPath(QDir::current().absoluteFilePath(appRootPath_));
    const QString target = normalizePosixPath(QDir::current().absoluteFilePath(absolutePath));
    const QStringList rootSegments = segmentsOf(root);
    const QStringList targetSegments = segmentsOf(target);
    qsizetype common = 0;
    // Comparing whole segments keeps "/u/lib2" from counting as inside "/u/lib". With root
    // "/u/lib", "/u/lib/attachments/x" shares two segments and gives "attachments/x"; "/u/other/y"
    // shares one and gives "../other/y". The root itself gives "".
    while (common < rootSegments.size() && common < targetSegments.size()
           && rootSegments.at(common) == targetSegments.at(common)) {
        ++common;
    }
    QStringList relative;
    for (qsizetype i = common; i < rootSegments.size(); ++i) {
        relative.append(QStringLiteral(".."));
    }
    for (qsizetype i = common; i < targetSegments.size(); ++i) {
        relative.append(targetSegments.at(i));
    }
    return normalizeStoragePath(relative.join(kSeparator));
}

// Drops unsuitable characters instead of replacing them: "A1 b" becomes "a1b". The result is never
// empty, so the bucket and the file name have something to start with.
QString AppStorageLayout::sanitizeToken(const QString& token)
{
    QString kept;
    for (QChar c : token.trimmed()) {
        if (isAsciiLetterOrDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('-')) {
            kept.append(c);
        }
    }
    kept = kept.toLower();
    return kept.isEmpty() ? QStringLiteral("file") : kept;
}

// Each unsuitable character becomes "_", and runs of "_" shrink to one. "My photo (1)" turns into
// "My_photo_1_" and, after the trimming at the end, "My_photo_1". A stem with no ASCII letters at
// all can shrink to nothing and then becomes "file".
QString AppStorageLayout::sanitizeStem(const QString& stem)
{
    QString replaced;
    for (QChar c : stem.trimmed()) {
        const bool allowed =
            isAsciiLetterOrDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
        const QChar next = allowed ? c : QLatin1Char('_');
        if (next == QLatin1Char('_') && replaced.endsWith(QLatin1Char('_'))) {
            continue;
        }
        replaced.append(next);
    }
    qsizetype start = 0;
    while (start < replaced.size() && replaced.at(start) == QLatin1Char('.')) {
        ++start;
    }
    replaced = replaced.mid(start);
    while (replaced.startsWith(QLatin1Char('_'))) {
        replaced.remove(0, 1);
    }
    while (replaced.endsWith(QLatin1Char('_'))) {
        replaced.chop(1);
    }
    return replaced.isEmpty() ? QStringLiteral("file") : replaced;
}

QString AppStorageLayout::sanitizeExtension(const QString& extension)
{
    const QString lowered = extension.trimmed().toLower();
    QString kept;
    for (QChar c : lowered) {
        if (isAsciiLetterOrDigit(c) || c == QLatin1Char('.')) {
            kept.append(c);
        }
    }
    if (kept.isEmpty()) {
        return {};
    }
    return kept.startsWith(QLatin1Char('.')) ? kept : QLatin1Char('.') + kept;
}

QString AppStorageLayout::buildManagedStoragePath(const QString& token, const QString& fileName, int maxNameBytes)
{
    // The first two characters of the token pick the subfolder, which spreads files over many
    // folders. A one-character token is padded, so "7" goes to "70".
    const QString t = sanitizeToken(token);
    QString bucket = t.left(2);
    while (bucket.size() < 2) {
        bucket.append(QLatin1Char('0'));
    }
    bucket = bucket.toLower();
    const QString rawExtension = fileNameExtension(fileName);
    const QString extension = sanitizeExtension(rawExtension);
    const QString name = lastComponent(fileName);
    // The stem is cut by the length of the raw extension, as the sanitised one may be shorter or
    // longer than what the name really ends with.
    QString stem = sanitizeStem(name.left(name.size() - rawExtension.size()));
    QString kept = extension;
    // The sanitisers leave ASCII only, so characters count as bytes. The
    // token and its "_" take their share; a forged extension gives way too.
    const qsizetype budget = std::max<qsizetype>(2, maxNameBytes - t.size() - 1);
    // With 255 bytes and a 36-character token the budget is 218. A stem of 300 with ".jpg" keeps
    // the 4 characters of the extension and 214 of the stem: 36 + 1 + 214 + 4 = 255. The extension
    // gets at most half the budget, and the floor of 2 leaves the stem at least one character.
    if (stem.size() + kept.size() > budget) {
        kept = kept.left(std::min(kept.size(), budget / 2));
        stem = stem.left(budget - kept.size());
    }
    return QStringLiteral("attachments/%1/%2_%3%4").arg(bucket, t, stem, kept);
}

}  // namespace corvane
