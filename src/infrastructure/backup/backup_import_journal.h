// The import's own record of how far it got, kept in its staging folder
// beside the app directory, and the recovery that reads it at start-up: a
// process killed while the app directory was moved aside must find the
// library put back before anything creates an empty one in its place.
#pragma once

#include <QtCore/QString>

#include <optional>

namespace corvane {

inline constexpr char kBackupImportStagingPrefix[] = ".corvane_restore_";

struct BackupImportJournal {
    enum class State { prepared, swapping, completed };

    State state = State::prepared;
    QString clientRestoreId;   // of the restore-reset marker the import wrote
    QString appRootPath;       // the live app directory
    QString importedRootName;  // the folder inside "extracted" that becomes the library

    static QString filePath(const QString& stagingFolder);
    // Written atomically (a failed write leaves the previous state).
    void write(const QString& stagingFolder) const;
    static std::optional<BackupImportJournal> read(const QString& stagingFolder);
};

// Blocking; safe to call at every start. For each staging folder of an
// import of this app directory: puts the previous library back when the
// import stopped after moving it aside and before the imported one took its
// place (clearing that import's marker), and removes staging folders that
// hold nothing the library needs. A folder whose state is unclear is kept
// and logged, never deleted. Then removes a restore-reset marker that is no
// longer active.
void recoverInterruptedBackupImports(const QString& appRootPath);

}  // namespace corvane
