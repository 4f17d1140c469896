// The licence registry behind the open-source notices: the Debian copyright
// files of the linked libraries and the bundled fonts, gathered when the
// application is built. A text shared by several packages (Qt's modules) is
// one entry naming all of them.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <stdexcept>
#include <vector>

namespace corvane {

struct LicenseParagraph {
    QString text;
    // Two spaces per level when shown; kCentredIndent marks a centred paragraph.
    int indent = 0;

    static constexpr int kCentredIndent = -1;
    bool operator==(const LicenseParagraph&) const = default;
};

struct LicenseEntry {
    QStringList packages;
    std::vector<LicenseParagraph> paragraphs;
};

class LicenseRegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A copyright file as paragraphs: blank lines (and a lone "." in an indented
// field) end a paragraph; field lines are level 0, their indented
// continuations level 1; the lines of one paragraph are joined by a space.
std::vector<LicenseParagraph> debianCopyrightParagraphs(const QString& text);

// The bundled registry, in the build's package order. Throws
// LicenseRegistryError when the bundled index or a file is missing.
std::vector<LicenseEntry> readBundledLicenseEntries();

// The notices' header line that credits the UI toolkit.
QString openSourceNoticesToolkitCredit();

}  // namespace corvane
