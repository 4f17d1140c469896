/*
 * Saves a view's picture under the given name when an environment variable names a folder for it.
 */
#include "support/screenshots.h"

#include <QtCore/QDir>

namespace corvane::testing {

void keepScreenshot(const QImage& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        shot.save(QDir(folder).filePath(name));
    }
}

}  // namespace corvane::testing
