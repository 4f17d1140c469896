/*
 * Climbs from the cleaned absolute path to the nearest ancestor that exists, noting the missing
 * levels, then makes them from the outermost inwards.
 */
#include "core/utils/private_folders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <sys/stat.h>

namespace corvane {

bool createPrivateFolders(const QString& path)
{
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    QString current = target;
    while (!QFileInfo::exists(current)) {
        // Prepending keeps the outermost level first, as mkdir makes a single level and fails
        // without its parent.
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        // The root is its own parent, so the climb ends here.
        if (parent == current) {
            break;
        }
        current = parent;
    }
    for (const QString& folder : missing) {
        // A folder made in between by someone else is fine too.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && !QFileInfo(folder).isDir()) {
            return false;
        }
    }
    return QFileInfo(target).isDir();
}

}  // namespace corvane
