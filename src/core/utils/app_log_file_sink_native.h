// The file sink of the application log: appends each entry to one file in
// order, on the UI thread's event loop, rotating it before it grows past
// 1 MiB and keeping three archives.
#pragma once

#include "core/utils/app_log_models.h"

#include <QtCore/QString>

#include <memory>

namespace corvane {

inline constexpr qint64 kAppLogFileMaxBytes = 1'048'576;
inline constexpr int kAppLogArchiveCount = 3;

// Creates the folder (and its missing parents, private to the user) and a
// sink appending to "corvane.log" in it. Throws when the folder cannot be made.
std::unique_ptr<AppLogSink> createAppLogFileSink(const QString& directory);

}  // namespace corvane
