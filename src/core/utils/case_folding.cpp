#include "core/utils/case_folding.h"

namespace corvane {

QString foldCase(const QString& text)
{
    QString folded = text.toCaseFolded();
    if (folded.size() == text.size()) {
        return folded;
    }
    // Qt's folding is simple folding and keeps the length; this path only
    // guards against a future table where one code point changes plane.
    folded = text;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded.at(i);
        if (!c.isSurrogate()) {
            folded[i] = c.toCaseFolded();
        }
    }
    return folded;
}

}  // namespace corvane
