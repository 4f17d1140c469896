// Puts a prompt with its attachments on the system clipboard, on the channel
// "corvane/clipboard_bundle": the library sends the text and the absolute
// paths of the attachments, shaped per coding-agent target, and the host
// writes them in the forms Linux applications read.
//
// The macOS pasteboard holds several items per copy; an X11/Wayland clipboard
// holds one offer with several formats, so each target's items are folded into
// one QMimeData:
//
// | target          | text/uri-list | x-special/gnome-copied-files | filename list | text/plain | image/png |
// |-----------------|---------------|------------------------------|---------------|------------|-----------|
// | no paths        | -             | -                            | -             | the text   | -         |
// | "codexCli"      | every URL     | "copy" + every URL           | every path    | when given | -         |
// | "codexWeb"      | -             | "copy" + images, files       | every path    | never      | 1st image that loads |
// | any other name  | -             | -                            | every path    | when given | -         |
//
// URLs and paths are in the order images then files. The file URL items of
// the pasteboard become "text/uri-list" (what file managers, browsers and
// terminals read for a file paste) plus the file manager's copy form; the
// legacy filenames list has no shared Linux type, so it is kept as
// kFilenameListMimeType (UTF-8, one absolute path per line); TIFF becomes PNG.
// Codex Web gets no "text/uri-list": X11 clipboards also offer a URI list as
// plain text, and that paste must carry no text at all, only the image and
// the file manager's references.
// No file is checked for existence; an image that does not load only loses
// its PNG. The clipboard is cleared before anything is written, so a failed
// write leaves it empty.
#pragma once

#include "core/utils/method_channel.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <stdexcept>

class QMimeData;

namespace corvane::host {

inline const QString kClipboardBundleChannel = QStringLiteral("corvane/clipboard_bundle");
inline const QString kFilenameListMimeType = QStringLiteral("application/x-corvane-filenames");
inline const QString kGnomeCopiedFilesMimeType = QStringLiteral("x-special/gnome-copied-files");

// What the channel answers as "clipboard_copy_failed".
class ClipboardBundleError : public std::runtime_error {
public:
    ClipboardBundleError();
};

struct PromptBundle {
    QString text;
    QStringList imagePaths;
    QStringList filePaths;
    QString target = QStringLiteral("codexCli");
};

// Where a bundle goes: the system clipboard, or a refusing one in tests.
class ClipboardSink {
public:
    virtual ~ClipboardSink() = default;
    virtual void clear() = 0;
    // False when the clipboard did not take the content.
    virtual bool write(std::unique_ptr<QMimeData> data) = 0;
};

class SystemClipboardSink final : public ClipboardSink {
public:
    void clear() override;
    bool write(std::unique_ptr<QMimeData> data) override;
};

// Clears the clipboard, then writes the bundle; throws ClipboardBundleError.
void copyPromptBundle(const PromptBundle& bundle, ClipboardSink& sink);

// The channel's call handler: method "copyPromptBundle" only.
void handleClipboardBundle(ClipboardSink& sink, const MethodCall& call, MethodResult& result);

}  // namespace corvane::host
