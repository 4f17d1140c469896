// File helpers shared by the application log tests.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <string>
#include <vector>

namespace corvane::testing {

// The file's bytes; empty when it does not exist.
inline QByteArray readLogFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's lines without the final empty one.
inline QStringList readLogLines(const QString& path)
{
    QStringList lines = QString::fromUtf8(readLogFile(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Lines as standard strings, so that a failed comparison prints readable text.
inline std::vector<std::string> toStdLines(const QStringList& lines)
{
    std::vector<std::string> result;
    for (const QString& line : lines) {
        result.push_back(line.toStdString());
    }
    return result;
}

inline void writeLogFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("could not write %s", qPrintable(path));
    }
}

// Neither the group nor others may read, write or enter it.
inline bool isPrivateToOwner(const QString& path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    return QFileInfo::exists(path) && (permissions & others) == 0 && (permissions & QFileDevice::WriteOwner);
}

}  // namespace corvane::testing
