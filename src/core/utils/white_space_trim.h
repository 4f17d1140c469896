// Trimming with the white-space set of user text (Unicode White_Space and
// U+FEFF), which differs from QString::trimmed.
#pragma once

#include "core/utils/white_space.h"

#include <QtCore/QString>

namespace corvane {

inline QString trimWhiteSpace(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && whitespace::isTrimmed(text.at(start).unicode())) {
        ++start;
    }
    while (end > start && whitespace::isTrimmed(text.at(end - 1).unicode())) {
        --end;
    }
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

}  // namespace corvane
