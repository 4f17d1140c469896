/*
 * Checks how licence entries, each naming several packages, become one notice per package with a
 * single text. Small hand-made entries fix the order, the indents, the separator and the trimming
 * exactly. The bundled registry then goes through the same builder, where only general rules are
 * checked, as its texts are not spelled out here.
 */
#include "presentation/screens/legal/open_source_notices.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

LicenseEntry entry(QStringList packages, std::vector<LicenseParagraph> paragraphs)
{
    return {std::move(packages), std::move(paragraphs)};
}

TEST(OpenSourceNotices, PackagesCollectTheirEntriesInCodeUnitOrder)
{
    const std::vector<LicenseEntry> entries = {
        entry({QStringLiteral("zlib"), QStringLiteral("Qt-B"), QStringLiteral("Qt-A")},
              {{QStringLiteral("Shared Licence"), LicenseParagraph::kCentredIndent},
               {QStringLiteral("Files: *"), 0},
               {QStringLiteral("nested"), 2}}),
        entry({QStringLiteral("Qt-A")}, {{QStringLiteral("Second"), 0}, {QStringLiteral("  "), 1}}),
    };
    const std::vector<OpenSourcePackageNotice> notices = buildOpenSourcePackageNotices(entries);

    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].packageName, QStringLiteral("Qt-A"));
    EXPECT_EQ(notices[1].packageName, QStringLiteral("Qt-B"));
    EXPECT_EQ(notices[2].packageName, QStringLiteral("zlib"));  // lower case after upper

    // Two entries: a "---" line with two empty lines before it and one after;
    // the trailing blank paragraph and line breaks are trimmed away.
    EXPECT_EQ(notices[0].licenseCount(), 2);
    // Indent 2 becomes four spaces, while the centred heading and indent 0 get none. Paragraphs
    // are parted by one empty line.
    EXPECT_EQ(notices[0].licenseText,
              QStringLiteral("Shared Licence\n\nFiles: *\n\n    nested\n\n\n---\n\nSecond"));
    EXPECT_EQ(notices[1].licenseCount(), 1);
    EXPECT_EQ(notices[1].licenseText, QStringLiteral("Shared Licence\n\nFiles: *\n\n    nested"));
    // zlib and Qt-B share their only entry, so their texts are equal.
    EXPECT_EQ(notices[2].licenseText, notices[1].licenseText);
}

TEST(OpenSourceNotices, CountTexts)
{
    // Only 1 takes the singular; 0 counts as plural.
    const std::pair<int, const char*> cases[] = {{0, "0 licenses."}, {1, "1 license."}, {2, "2 licenses."},
                                                 {12, "12 licenses."}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(licenseCountText(count), QLatin1String(text)) << count;
    }
}

TEST(OpenSourceNotices, BundledRegistryGivesEveryPackageItsText)
{
    const std::vector<OpenSourcePackageNotice> notices = buildOpenSourcePackageNotices(readBundledLicenseEntries());
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(notices.empty());
    const OpenSourcePackageNotice* core = nullptr;
    const OpenSourcePackageNotice* gui = nullptr;
    for (const OpenSourcePackageNotice& notice : notices) {
        SCOPED_TRACE(qPrintable(notice.packageName));
        EXPECT_GE(notice.licenseCount(), 1);
        EXPECT_FALSE(notice.licenseText.isEmpty());
        EXPECT_FALSE(notice.licenseText.back().isSpace());
        // Keeps an earlier match when this notice is not the one sought. The pointers stay valid
        // because the vector is not changed after the loop.
        core = notice.packageName == QStringLiteral("libqt6core6") ? &notice : core;
        gui = notice.packageName == QStringLiteral("libqt6gui6") ? &notice : gui;
    }
    // One copyright text shared by Qt's modules is listed under each of them.
    ASSERT_TRUE(core && gui);
    EXPECT_EQ(core->licenseText, gui->licenseText);
}

}  // namespace
}  // namespace corvane
