// Web links in free text (a task's notes): "http(s)://" up to white space or
// "<", without trailing punctuation, kept only when it parses as a web
// address with a host part. Offsets are UTF-16 code units of the text.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace corvane {

struct NoteTextSegment {
    QString text;
    bool isLink = false;
    qsizetype start = 0;
    qsizetype end = 0;
    QUrl url;  // links only

    bool operator==(const NoteTextSegment& other) const = default;
};

// The whole text cut into plain and link segments, in order; empty for empty text.
QList<NoteTextSegment> noteTextSegments(const QString& text);

}  // namespace corvane
