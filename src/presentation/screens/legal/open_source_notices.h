// The open-source notices as the legal page lists them: one notice per
// package, with every licence entry that names it, sorted by package name.
#pragma once

#include "infrastructure/licenses/license_registry.h"

#include <QtCore/QString>

#include <vector>

namespace corvane {

struct OpenSourcePackageNotice {
    QString packageName;
    // The registry's entries that name this package, in registry order.
    std::vector<LicenseEntry> entries;
    QString licenseText;

    int licenseCount() const { return static_cast<int>(entries.size()); }
};

// An entry naming several packages is listed under each; packages are
// ordered by their names' UTF-16 code units (upper case first).
std::vector<OpenSourcePackageNotice> buildOpenSourcePackageNotices(const std::vector<LicenseEntry>& entries);

// Each paragraph indented by two spaces per level (none when centred) and
// followed by an empty line; entries separated by a "---" line; trailing
// white space removed.
QString formatLicenseText(const std::vector<LicenseEntry>& entries);

// "1 license." or "<n> licenses.".
QString licenseCountText(int count);

}  // namespace corvane
