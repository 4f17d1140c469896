// A range of a text in UTF-16 code units, end exclusive. The empty range is
// start = end = -1.
#pragma once

#include <QtCore/QtGlobal>

namespace corvane {

struct TextRange {
    qsizetype start = -1;
    qsizetype end = -1;

    static constexpr TextRange empty() { return TextRange{}; }
    bool isEmptyRange() const { return start == -1 && end == -1; }
    bool operator==(const TextRange& other) const = default;
};

}  // namespace corvane
