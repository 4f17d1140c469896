#include "infrastructure/licenses/license_registry.h"

#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(LicenseRegistryTest, CopyrightFilesBecomeParagraphs)
{
    // The text covers the joining rules at once: plain field lines, indented lines with uneven
    // spacing, a lone dot as separator, and several blank lines in a row.
    const QString text = QStringLiteral(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: example\n"
        "\n"
        "Files: *\n"
        "Copyright: 2020 Someone\n"
        "License: MIT\n"
        " Permission is hereby granted,\n"
        "   free of charge.\n"
        " .\n"
        " THE SOFTWARE IS PROVIDED \"AS IS\".\n"
        "\n\n"
        "Free text after blank lines\n");
    // The number is 0 for paragraphs from unindented lines and 1 for those indented by a space. A
    // change of indent starts a new paragraph even without a blank line, so "License: MIT" ends
    // one and " Permission" opens the next. Lines within a paragraph are joined by one space,
    // which swallows the three spaces before "free of charge."
    const std::vector<LicenseParagraph> expected{
        {QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/ "
                        "Upstream-Name: example"),
         0},
        {QStringLiteral("Files: * Copyright: 2020 Someone License: MIT"), 0},
        {QStringLiteral("Permission is hereby granted, free of charge."), 1},
        {QStringLiteral("THE SOFTWARE IS PROVIDED \"AS IS\"."), 1},
        {QStringLiteral("Free text after blank lines"), 0},
    };
    EXPECT_EQ(debianCopyrightParagraphs(text), expected);
    // Lines holding only whitespace count as blank and leave no empty paragraph behind.
    EXPECT_TRUE(debianCopyrightParagraphs(QStringLiteral("\n \n")).empty());
}

TEST(LicenseRegistryTest, BundledNoticesNameTheirPackagesOnce)
{
    const std::vector<LicenseEntry> entries = readBundledLicenseEntries();
    ASSERT_FALSE(entries.empty());
    QStringList all;
    for (const LicenseEntry& entry : entries) {
        EXPECT_FALSE(entry.packages.isEmpty());
        EXPECT_FALSE(entry.paragraphs.empty()) << entry.packages.join(',').toStdString();
        all += entry.packages;
    }
    // removeDuplicates() returns how many items it removed, so 0 means no package is named twice,
    // within one entry or across entries.
    EXPECT_EQ(all.removeDuplicates(), 0);
    for (const char* package : {"libqt6core6", "libqt6quick6", "fonts-inter", "fonts-jetbrains-mono"}) {
        EXPECT_TRUE(all.contains(QLatin1String(package))) << package;
    }
    // Qt's base modules share one copyright text: one entry names them all.
    const auto qtBase = std::find_if(entries.begin(), entries.end(), [](const LicenseEntry& entry) {
        return entry.packages.contains(QStringLiteral("libqt6core6"));
    });
    // Fatal, because the next check dereferences the iterator.
    ASSERT_NE(qtBase, entries.end());
    EXPECT_TRUE(qtBase->packages.contains(QStringLiteral("libqt6gui6")));
    EXPECT_TRUE(openSourceNoticesToolkitCredit().startsWith(QStringLiteral("Built with Qt 6.")));
}

// Every library the application links directly must have its notice.
TEST(LicenseRegistryTest, EveryLinkedLibraryHasANotice)
{
    if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty()) {
        GTEST_SKIP() << "readelf and dpkg are needed to see which packages the library links";
    }
    QStringList covered;
    for (const LicenseEntry& entry : readBundledLicenseEntries()) {
        covered += entry.packages;
    }
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("-d"), QStringLiteral(CORVANE_TEST_BIN_DIR "/libcorvane_app.so")});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString dynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    // The dot does not match a line break, so each match stays within one line of readelf's
    // output. A line ending in "(NEEDED) Shared library: [libfoo.so.1]" yields "libfoo.so.1".
    const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
    QStringList libraries;
    for (auto match = needed.globalMatch(dynamic); match.hasNext();) {
        libraries << match.next().captured(1);
    }
    // One dpkg call for all of them: each lookup reads the whole package database.
    QStringList patterns;
    for (const QString& library : libraries) {
        patterns << QStringLiteral("*/") + library;
    }
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + patterns);
    // Only finishing is checked, not the exit code: dpkg reports failure when some pattern has no
    // owner, which is expected for libraries built here.
    ASSERT_TRUE(dpkg.waitForFinished(60000));
    QHash<QString, QStringList> owners;  // by library file name
    for (const QString& line : QString::fromLocal8Bit(dpkg.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Splitting at colon plus space keeps the architecture suffix whole: "libfoo1:amd64:
        // /usr/lib/libfoo.so.1" gives "libfoo1:amd64" and the path.
        const QString packages = line.section(QStringLiteral(": "), 0, 0);
        const QString path = line.section(QStringLiteral(": "), 1);
        if (packages.isEmpty() || path.isEmpty() || packages.startsWith(QStringLiteral("diversion"))) {
            continue;
        }
        for (const QString& package : packages.split(QStringLiteral(", "))) {
            // A path can have several owners, separated by commas. The key is the bare file name,
            // as readelf prints it, and the architecture is cut off because notices name packages
            // without it.
            owners[path.section(QLatin1Char('/'), -1)] << package.section(QLatin1Char(':'), 0, 0);
        }
    }
    for (const QString& library : libraries) {
        const QStringList found = owners.value(library);
        if (found.isEmpty()) {
            continue;  // not from a package (built here)
        }
        // One covered owner is enough when several packages hold a file of that name.
        const bool hasNotice = std::any_of(found.begin(), found.end(),
                                           [&covered](const QString& owner) { return covered.contains(owner); });
        EXPECT_TRUE(hasNotice) << library.toStdString() << " from " << found.join(',').toStdString();
    }
    // Libraries without an owner are skipped above, so without this check an empty dpkg answer
    // would let the test pass having compared nothing.
    EXPECT_GT(owners.size(), 5);
}

}  // namespace
}  // namespace corvane
