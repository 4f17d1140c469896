// What is copied for one prompt: its text as the editor or the saved prompt
// holds it, and its attachments in the order the attachment list shows them.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace corvane {

struct SavedDialogAttachment {
    QString fileName;     // the name shown to the user
    QString storagePath;  // as stored: relative to the library's folder
    std::optional<QString> mimeType;

    friend bool operator==(const SavedDialogAttachment&, const SavedDialogAttachment&) = default;
};

struct SavedDialogSnapshot {
    QString dialogId;
    QString text;
    QList<SavedDialogAttachment> attachments;
};

}  // namespace corvane
