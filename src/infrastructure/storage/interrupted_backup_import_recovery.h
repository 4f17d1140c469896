// The first step of loading the storage layout: a backup import interrupted
// while it had moved the app directory aside (its staging folders lie beside
// the app directory) is put right here, before an empty library could be
// created in the app directory's place.
#pragma once

#include <QtCore/QString>

namespace corvane {

// Blocking. Called with the app directory's path before the folder is
// created or anything inside it is opened; throws to fail the start.
void recoverInterruptedBackupImport(const QString& appDirectoryPath);

}  // namespace corvane
