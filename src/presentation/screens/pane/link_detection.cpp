#include "presentation/screens/pane/link_detection.h"

#include <QtCore/QRegularExpression>

namespace corvane {

namespace {

bool isTrailingPunctuation(QChar c)
{
    static const QString set = QStringLiteral(".,;:!?)]}");
    return set.contains(c);
}

}  // namespace

QList<NoteTextSegment> noteTextSegments(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s<]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<NoteTextSegment> segments;
    auto plain = [&](qsizetype start, qsizetype end) {
        if (end > start) {
            segments.append({text.mid(start, end - start), false, start, end, {}});
        }
    };
    qsizetype cursor = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        qsizetype end = match.capturedEnd();
        plain(cursor, start);
        const qsizetype matchEnd = end;
        while (end > start && isTrailingPunctuation(text.at(end - 1))) {
            --end;
        }
        const QString candidate = text.mid(start, end - start);
        const QUrl url(candidate, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        const bool isLink = url.isValid() && !url.authority().isEmpty()
                            && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
        if (isLink) {
            segments.append({candidate, true, start, end, url});
            plain(end, matchEnd);
        } else {
            plain(start, matchEnd);
        }
        cursor = matchEnd;
    }
    plain(cursor, text.size());
    return segments;
}

}  // namespace corvane
