/*
 * Asks for a folder through a chooser function supplied from outside, and turns its known failures
 * into AppStorageException. A default-constructed manager copies the process-wide chooser at that
 * moment, so setting another one later doesn't reach managers that already exist.
 */
#include "infrastructure/storage/app_storage_manager.h"

#include "core/utils/id_generator.h"
#include "infrastructure/storage/storage_errors.h"

namespace corvane {

namespace {

// Created on first use and empty until set; an empty function is what pickRootDirectory reports as
// unavailable.
FolderChooser& defaultChooser()
{
    static FolderChooser chooser;
    return chooser;
}

}  // namespace

void AppStorageManager::setDefaultFolderChooser(FolderChooser chooser)
{
    defaultChooser() = std::move(chooser);
}

AppStorageManager::AppStorageManager() : chooser_(defaultChooser()) {}

AppStorageManager::AppStorageManager(FolderChooser chooser) : chooser_(std::move(chooser)) {}

QCoro::Task<std::optional<QString>> AppStorageManager::pickRootDirectory(
    QString confirmButtonText, std::optional<QString> initialDirectory) const
{
    const QString unavailable = QStringLiteral("Directory selection is not available on this platform.");
    if (!chooser_) {
        throw AppStorageException(unavailable);
    }
    // This copy lives in the coroutine frame, so the function and its captures outlast the manager
    // if that is destroyed while the chooser is open.
    const FolderChooser chooser = chooser_;
    try {
        // Awaiting inside the try block matters: returning the task itself would let its
        // exceptions bypass the handlers below.
        co_return co_await chooser(std::move(confirmButtonText), std::move(initialDirectory));
    } catch (const UnsupportedOperationError&) {
        throw AppStorageException(unavailable);
    } catch (const FileSystemException& error) {
        throw AppStorageException(error.message());
    }
}

}  // namespace corvane
