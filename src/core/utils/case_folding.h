// Case-insensitive comparison that keeps every offset valid on the original
// text: the folded text has exactly the length of the text it came from.
#pragma once

#include <QtCore/QString>

namespace corvane {

// Simple Unicode case folding, code point by code point; a code point whose
// folding would change the number of UTF-16 code units is kept as it is.
QString foldCase(const QString& text);

}  // namespace corvane
