// The window system's folder chooser for AppStorageManager, shown through
// Qt Quick Dialogs on the application's window.
#pragma once

#include "infrastructure/storage/app_storage_manager.h"

class QQmlEngine;
class QWindow;

namespace corvane {

// A chooser that opens a FolderDialog over window (the dialog is created in
// engine and parented to window). When either is gone, or the dialog cannot
// be made, choosing reports that it is not available.
FolderChooser makeQuickFolderChooser(QQmlEngine* engine, QWindow* window);

}  // namespace corvane
