/*
 * Carries out a pending reset in one pass that can be repeated after a failure. The marker in the
 * support folder starts it; the selected library root is read next, then preferences and secrets
 * are cleared, and only then are files deleted: first in the roots, then in their parents, then in
 * the support folder. The marker goes last, so an exception on the way leaves the request
 * standing. Running the steps again does no harm, because removing an entry that is already gone
 * is not an error.
 */
#include "infrastructure/storage/local_new_install_reset_service.h"

#include "core/utils/app_logger.h"
#include "core/utils/json.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/secure_value_store.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "infrastructure/storage/storage_errors.h"
#include "infrastructure/storage/storage_file_system.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

namespace corvane {

namespace {

const QString kCategory = QStringLiteral("storage");

// A parent folder can be "/" itself, for a root such as "/library"; the special case then gives
// "/name" and not "//name".
QString child(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// The names are listed in full before the first removal, so deleting does not disturb the listing.
// A folder that does not exist lists nothing and is passed over.
void removeEntriesStartingWith(const QString& folder, const QString& prefix)
{
    // System also lists dangling links; removePathEntry removes links as links.
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.startsWith(prefix)) {
            removePathEntry(child(folder, name));
        }
    }
}

// Deletes by fixed name and by the staging prefix, never the root itself, because a selected root
// may also hold files that are not the library's. The -wal and -shm files must go with their
// database: they are SQLite's side files and belong to that database alone.
void cleanRoot(const QString& root)
{
    for (const char* name : {"corvane.storage.json", "data.sqlite", "data.sqlite-wal", "data.sqlite-shm",
                             "attachments", "thumbnails", "corvane.sqlite", "corvane.sqlite-wal",
                             "corvane.sqlite-shm"}) {
        removePathEntry(child(root, QString::fromLatin1(name)));
    }
    removeEntriesStartingWith(root, QStringLiteral(".corvane_staging_"));
}

// The two marker names also match the prefix used last; naming them first means they are gone
// before the other restore entries are touched.
void cleanParent(const QString& parent)
{
    removePathEntry(child(parent, QStringLiteral(".corvane_restore_reset_marker.json")));
    removePathEntry(child(parent, QStringLiteral(".corvane_restore_reset_marker.json.tmp")));
    removeEntriesStartingWith(parent, QStringLiteral(".corvane_restore_"));
}

}  // namespace

LocalNewInstallResetService::LocalNewInstallResetService(QString applicationSupportPath,
                                                         PreferencesStore& preferences,
                                                         SecureValueStore& secureValues)
    : applicationSupportPath_(std::move(applicationSupportPath)), preferences_(&preferences),
      secureValues_(&secureValues)
{
}

std::optional<QString> LocalNewInstallResetService::readSelectedRootPath(const QString& selectionFilePath)
{
    QFile file(selectionFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // With exceptions turned off, malformed text gives a discarded value, which is not an object,
    // so a damaged selection file counts as no selection and does not stop the reset.
    const OrderedJson json = OrderedJson::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto found = json.find("selectedRootPath");
    if (found == json.end() || !found->is_string()) {
        return std::nullopt;
    }
    const QString path = QString::fromStdString(found->get<std::string>()).trimmed();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

bool LocalNewInstallResetService::isVerifiableLibraryRoot(const QString& folder)
{
    // A relative path would be resolved against the process's working directory, so it is refused
    // before the disk is looked at.
    if (!folder.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QFileInfo info(folder);
    if (!info.isDir()) {
        return false;
    }
    return QFileInfo(child(folder, QStringLiteral("data.sqlite"))).isFile()
           || QFileInfo(child(folder, QStringLiteral("corvane.storage.json"))).isFile();
}

QCoro::Task<bool> LocalNewInstallResetService::applyPendingResetIfPresent()
{
    // Copied now: the service must not be touched after a suspension.
    const QString support = normalizePosixPath(applicationSupportPath_);
    PreferencesStore* preferences = preferences_;
    SecureValueStore* secureValues = secureValues_;

    const QString marker = child(support, QString::fromLatin1(kMarkerFileName));
    if (!pathEntryExists(marker)) {
        co_return false;
    }
    // Read before anything is deleted, since the selection file is itself removed further down.
    const std::optional<QString> selectedRoot =
        readSelectedRootPath(child(support, QString::fromLatin1(kSelectionFileName)));

    // A failure here ends the reset before any secret or file has been deleted.
    if (!co_await preferences->clear()) {
        throw FileSystemException(
            fileSystemErrorMessage(QStringLiteral("Cannot write"), preferences->filePath(),
                                   QStringLiteral("the preferences could not be cleared")),
            preferences->filePath());
    }

    try {
        co_await secureValues->deleteValue(QStringLiteral("auth.refresh_token"));
    } catch (const SecureStorageUnavailableError&) {
        // The session store then treats the session as cleared.
        preferences->setBool(QStringLiteral("auth.session_cleared"), true);
    }
    try {
        co_await secureValues->deleteValue(QStringLiteral("legal_acceptance.local_record"));
    } catch (const SecureStorageUnavailableError&) {
    }

    // The support folder is cleaned without the library check; a selected root joins it only when
    // it passes.
    QStringList roots{support};
    if (selectedRoot) {
        const QString root = normalizePosixPath(*selectedRoot);
        if (!roots.contains(root)) {
            if (isVerifiableLibraryRoot(root)) {
                roots.append(root);
            } else {
                AppLogDetails details;
                details.set(QStringLiteral("selectedRootPath"), *selectedRoot);
                AppLogger::instance().warning(
                    QStringLiteral("new-install reset skipped a selected root that is not a library folder"),
                    kCategory, details);
            }
        }
    }
    // Roots side by side share a parent: "/u/app" and "/u/lib" give "/u" once. A root that is its
    // own parent, "/", adds none.
    QStringList parents;
    for (const QString& root : roots) {
        cleanRoot(root);
        const QString parent = normalizePosixPath(QFileInfo(root).absolutePath());
        if (parent != root && !parents.contains(parent)) {
            parents.append(parent);
        }
    }
    for (const QString& parent : parents) {
        cleanParent(parent);
    }

    // The selection file goes only after the root it names has been cleaned, so a retry after a
    // failure there still finds that root.
    for (const char* name : {"logs", kSelectionFileName, ".corvane_legacy_import", ".corvane_legacy_import_backup"}) {
        removePathEntry(child(support, QString::fromLatin1(name)));
    }
    removePathEntry(marker);
    co_return true;
}

}  // namespace corvane
