// Folders the application makes for itself are private to the user (0700),
// every missing level of them, not just the last.
#pragma once

#include <QtCore/QString>

namespace corvane {

// Creates `path` and its missing parents one level at a time with mode 0700;
// folders that exist already are left as they are. False when `path` is not
// a folder afterwards.
bool createPrivateFolders(const QString& path);

}  // namespace corvane
