/*
 * Builds the composer's monospace font, and expands tabs by tracking the column within each line.
 */
#include "presentation/theme/app_fonts.h"

namespace corvane {

QStringList composerFontFamilies()
{
    return {QStringLiteral("Menlo"),           QStringLiteral("Monaco"),      QStringLiteral("Consolas"),
            QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"), QStringLiteral("monospace")};
}

QFont composerFont(qreal pixelSize)
{
    QFont font;
    font.setFamilies(composerFontFamilies());
    // Where none of the families exists, Qt's fallback keeps to fixed-pitch faces.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // QFont needs a pixel size above 0, so 0.4, which rounds to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    return font;
}

QString expandTabStops(const QString& text, int tabWidth)
{
    // tabWidth is the divisor below, so 0 must not get past here.
    if (!text.contains(QLatin1Char('\t')) || tabWidth <= 0) {
        return text;
    }
    QString result;
    result.reserve(text.size() + 8);
    int column = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            // Width 4 at column 5 gives 3 spaces, up to column 8; at column 8 it gives a full 4,
            // so a tab never vanishes.
            const int spaces = tabWidth - column % tabWidth;
            result.append(QString(spaces, QLatin1Char(' ')));
            column += spaces;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            result.append(c);
            column = 0;
        } else {
            result.append(c);
            // A surrogate pair is one column.
            if (!c.isLowSurrogate()) ++column;
        }
    }
    return result;
}

}  // namespace corvane
