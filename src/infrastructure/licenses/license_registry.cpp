/*
 * Reads the licence texts compiled into the application as Qt resources and turns them into
 * entries of paragraphs. The index resource lists one package per line, and each name is also the
 * resource name of that package's text. Packages with byte-identical texts are merged into the
 * entry of the first one.
 */
#include "infrastructure/licenses/license_registry.h"

#include "core/utils/utf8.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QtGlobal>

namespace corvane {

namespace {

QByteArray bundledFile(const QString& name)
{
    QFile file(QStringLiteral(":/corvane/licenses/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw LicenseRegistryError("The open-source notices are missing from this build (" + name.toStdString() +
                                   ").");
    }
    return file.readAll();
}

}  // namespace

std::vector<LicenseParagraph> debianCopyrightParagraphs(const QString& text)
{
    std::vector<LicenseParagraph> paragraphs;
    QStringList lines;
    int level = 0;
    // Stores the collected lines under the current level, so it has to run before level changes.
    // With nothing collected it does nothing, which keeps repeated blank lines from making empty
    // paragraphs.
    const auto finish = [&] {
        if (!lines.isEmpty()) {
            paragraphs.push_back({lines.join(QLatin1Char(' ')), level});
            lines.clear();
        }
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            finish();
            continue;
        }
        // The trimmed line is not empty here, so front() has a character to read.
        const int lineLevel = line.front().isSpace() ? 1 : 0;
        if (lineLevel != level) {
            finish();
            level = lineLevel;
        }
        if (lineLevel == 1 && trimmed == QStringLiteral(".")) {
            finish();
            continue;
        }
        lines.append(trimmed);
    }
    // The last paragraph need not be followed by a blank line.
    finish();
    return paragraphs;
}

std::vector<LicenseEntry> readBundledLicenseEntries()
{
    std::vector<LicenseEntry> entries;
    QHash<QByteArray, size_t> entryOfText;
    const QStringList packages =
        decodeUtf8(bundledFile(QStringLiteral("index"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& package : packages) {
        const QByteArray text = bundledFile(package);
        const auto known = entryOfText.constFind(text);
        if (known != entryOfText.constEnd()) {
            entries[*known].packages.append(package);
            continue;
        }
        // The size before the push is the index the new entry is about to get.
        entryOfText.insert(text, entries.size());
        entries.push_back({{package}, debianCopyrightParagraphs(decodeUtf8(text))});
    }
    return entries;
}

QString openSourceNoticesToolkitCredit()
{
    // qVersion() gives the version of the Qt library loaded at run time, not the one compiled
    // against.
    return QStringLiteral("Built with Qt %1, used under the GNU Lesser General Public License version 3.")
        .arg(QString::fromLatin1(qVersion()));
}

}  // namespace corvane
