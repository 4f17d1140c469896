// The window system's open-file picker for AppDataBackupService, shown
// through Qt Quick Dialogs on the application's window.
#pragma once

#include "infrastructure/backup/app_data_backup_service.h"

class QQmlEngine;
class QWindow;

namespace corvane {

// A chooser that opens a FileDialog over window. When either is gone, or
// the dialog cannot be made, choosing throws UnsupportedOperationError.
FileChooser makeQuickFileChooser(QQmlEngine* engine, QWindow* window);

}  // namespace corvane
