// Finds and prepares the library's folder once at start-up: the configured
// storage root, or else the per-user application-support folder (after any
// pending hand-off of an earlier installation's library).
#pragma once

#include "infrastructure/storage/app_storage_layout.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

namespace corvane {

// The per-user application-support folder (~/.local/share/Corvane), not
// created. Throws AppStorageException when the platform names none.
QString applicationSupportDirectoryPath();

// The build's storage-root setting, trimmed; empty as shipped.
QString configuredStorageRootPath();

// What the shell calls once: the build's settings on this user's folders.
QCoro::Task<AppStorageLayout> loadConfiguredAppStorageLayout();

// The same with explicit places (tests, tools): a non-blank configuredRoot
// is used as the root; otherwise applicationSupportPath is, after the
// pending legacy import. Each step runs in order off the UI thread; any
// error fails the result (the start-up error screen shows it).
QCoro::Task<AppStorageLayout> loadConfiguredAppStorageLayout(QString configuredRoot, QString applicationSupportPath);

// The application-support folder as the root (an empty path: the user's).
QCoro::Task<AppStorageLayout> loadInternalAppStorageLayout(QString applicationSupportPath = {});

}  // namespace corvane
