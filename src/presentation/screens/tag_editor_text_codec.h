// The tag editor's one line of text and the tag list it stands for: names
// joined by ", ", and split again at commas and line feeds.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace corvane {

class TagEditorTextCodec {
public:
    TagEditorTextCodec() = delete;

    // Each name in its comparable form, blank ones dropped, joined with ", ".
    static QString format(const QStringList& names);
    // The pieces between commas and line feeds in their comparable form,
    // blank ones dropped; case and repeats stay as typed.
    static QStringList parse(const QString& text);
};

}  // namespace corvane
