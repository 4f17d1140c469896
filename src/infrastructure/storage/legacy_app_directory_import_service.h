// Makes a library handed off by an earlier installation the application's
// library at start, before anything opens the app directory: the current
// library's files are set aside, the handed-off ones copied in, and the
// hand-off folder removed.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace corvane {

class LegacyAppDirectoryImportService {
public:
    static constexpr const char* kHandOffFolderName = ".corvane_legacy_import";
    static constexpr const char* kHandOffLibraryFolderName = "library";
    static constexpr const char* kBackupFolderName = ".corvane_legacy_import_backup";

    // The files, then the folders, in the order they are handled. Nothing
    // else in either folder is touched.
    static const QStringList& managedFileNames();
    static const QStringList& managedFolderNames();

    explicit LegacyAppDirectoryImportService(QString appDirectoryPath);

    // Blocking; true when a library was imported. A failure while copying in
    // puts the previous library back and throws; the hand-off folder stays
    // so the next start tries again. The set-aside copy of the previous
    // library is never deleted while it may be the only one: a backup folder
    // left by an interrupted run is moved back first.
    bool applyPendingImportIfPresent() const;

private:
    QString appDirectoryPath_;
};

}  // namespace corvane
