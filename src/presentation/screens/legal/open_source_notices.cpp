#include "presentation/screens/legal/open_source_notices.h"

#include <QtCore/QHash>

#include <algorithm>

namespace corvane {

std::vector<OpenSourcePackageNotice> buildOpenSourcePackageNotices(const std::vector<LicenseEntry>& entries)
{
    std::vector<OpenSourcePackageNotice> notices;
    QHash<QString, size_t> noticeOfPackage;
    for (const LicenseEntry& entry : entries) {
        for (const QString& package : entry.packages) {
            auto known = noticeOfPackage.constFind(package);
            if (known == noticeOfPackage.constEnd()) {
                known = noticeOfPackage.insert(package, notices.size());
                notices.push_back({.packageName = package, .entries = {}, .licenseText = {}});
            }
            notices[*known].entries.push_back(entry);
        }
    }
    for (OpenSourcePackageNotice& notice : notices) {
        notice.licenseText = formatLicenseText(notice.entries);
    }
    // QString's operator< compares code units, which is the order wanted.
    std::stable_sort(notices.begin(), notices.end(), [](const auto& a, const auto& b) {
        return a.packageName < b.packageName;
    });
    return notices;
}

QString formatLicenseText(const std::vector<LicenseEntry>& entries)
{
    QString text;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            text += QStringLiteral("\n---\n\n");
        }
        for (const LicenseParagraph& paragraph : entries[i].paragraphs) {
            if (paragraph.indent > 0) {
                text += QString(2 * paragraph.indent, QLatin1Char(' '));
            }
            text += paragraph.text;
            text += QStringLiteral("\n\n");
        }
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    text.truncate(end);
    return text;
}

QString licenseCountText(int count)
{
    return count == 1 ? QStringLiteral("1 license.") : QString::number(count) + QStringLiteral(" licenses.");
}

}  // namespace corvane
