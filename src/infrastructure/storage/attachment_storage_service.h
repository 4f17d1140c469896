// Owns the library's "attachments" folder: stores a file under a generated
// managed name (with its size and SHA-256), resolves stored paths to files,
// and deletes stored files with the folders they leave empty.
#pragma once

#include "infrastructure/storage/app_storage_layout.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class IdGenerator;

// One file to store: a path to copy, or its bytes when there is no path.
struct AttachmentImportSource {
    QString fileName{};  // as the user chose it; shown and used for the stored name
    std::optional<QString> sourcePath{};
    std::optional<QByteArray> bytes{};
    std::optional<QString> mimeType{};
    QString sourceType{};  // "drag_drop", "file_picker" or "photo_picker"
};

struct StoredAttachmentFile {
    QString fileName;
    QString storagePath;  // relative to the app directory, "/"-separated
    qint64 sizeBytes = 0;
    QString sha256;  // lower-case hex of the stored bytes

    friend bool operator==(const StoredAttachmentFile&, const StoredAttachmentFile&) = default;
};

// An attachment to open, preview or download.
struct AttachmentDescriptor {
    QString fileName;
    QString storagePath;
    std::optional<QString> mimeType;

    // The extension of fileName, lower case without its dot; none when empty.
    std::optional<QString> normalizedExtension() const;
    // The MIME type trimmed and lower case; none when missing or blank.
    std::optional<QString> normalizedMimeType() const;
    bool hasStoragePath() const { return !storagePath.trimmed().isEmpty(); }
};

class AttachmentStorageService {
public:
    // ids must outlive the service (an app-scope object).
    AttachmentStorageService(IdGenerator& ids, AppStorageLayout layout);

    const AppStorageLayout& layout() const { return layout_; }

    // Copies (streaming) or writes the source under a new managed name. Throws
    // std::invalid_argument "Attachment source did not include data." when the
    // source has neither a path nor bytes, FileSystemException when the copy
    // fails (no partial file is left).
    QCoro::Task<StoredAttachmentFile> importSource(AttachmentImportSource source);

    // The file of a stored path; it must lie inside the attachments folder
    // once links are resolved, else StoragePathError.
    QString resolvePath(const QString& storagePath) const;

    // Deletes the stored file (only a file inside the attachments folder) and
    // the folders it leaves empty, never the attachments folder itself; an
    // already missing file is not an error. Call it only after the
    // transaction that removed the attachment's row has committed.
    QCoro::Task<> deleteStoredFile(QString storagePath);

private:
    IdGenerator* ids_;
    AppStorageLayout layout_;
};

// The local file of a stored attachment path for its readers (preview,
// opening, download): none for a blank path, an "indexeddb://" one or an
// unparsable "file://" URI; otherwise the path must lie inside the
// attachments folder once links are resolved, else StoragePathError.
std::optional<QString> resolveLocalAttachmentPath(const QString& storagePath, const AppStorageLayout& layout);

}  // namespace corvane
