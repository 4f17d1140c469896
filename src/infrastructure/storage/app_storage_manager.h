// The folder chooser of the storage services (the backup's destination
// picker). The window system's chooser is provided by the shell through a
// FolderChooser; without one, choosing is not available.
#pragma once

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// Shows a folder chooser; gives the chosen path, or none when cancelled.
// Throws UnsupportedOperationError when it cannot be shown here, and
// FileSystemException for a file-system failure.
using FolderChooser =
    std::function<QCoro::Task<std::optional<QString>>(QString confirmButtonText, std::optional<QString> initialDirectory)>;

class AppStorageManager {
public:
    // The process-wide chooser (set once by the shell when it has a window);
    // without one pickRootDirectory reports that choosing is not available.
    static void setDefaultFolderChooser(FolderChooser chooser);

    AppStorageManager();
    explicit AppStorageManager(FolderChooser chooser);

    // The chosen folder's path, or none when the user cancels. Throws
    // AppStorageException "Directory selection is not available on this
    // platform." without a chooser, and with the message of a file-system
    // error; other errors pass unchanged.
    QCoro::Task<std::optional<QString>> pickRootDirectory(QString confirmButtonText,
                                                          std::optional<QString> initialDirectory = std::nullopt) const;

private:
    FolderChooser chooser_;
};

// A member of the storage scope without operations.
class AppDirectoryService {};

}  // namespace corvane
