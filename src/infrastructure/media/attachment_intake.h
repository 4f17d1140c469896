// Small pieces around the attachment store used by the conversation pane:
// the drop target's hover and drop rules, the per-prompt count of imports in
// progress, and the download of a stored attachment into ~/Downloads.
#pragma once

#include "infrastructure/storage/app_storage_layout.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

enum class AttachmentDropSurface { composer, selectedDialog };

// What a file drag over the pane reports: the surface under the pointer
// (only when it changes) and, on a drop onto a surface, the dropped files.
class DesktopAttachmentDropTarget {
public:
    using SurfaceResolver = std::function<std::optional<AttachmentDropSurface>(QPointF position)>;
    using HoverCallback = std::function<void(std::optional<AttachmentDropSurface>)>;
    using DropCallback = std::function<void(const QStringList& paths)>;
    // One sentence per dropped item that cannot be imported.
    using RejectCallback = std::function<void(const QStringList& messages)>;

    DesktopAttachmentDropTarget(SurfaceResolver resolver, HoverCallback onHover, DropCallback onDrop,
                                RejectCallback onReject = {});

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    void dragMoved(QPointF position);
    void dragLeft();
    // A drop is all or nothing: with any item that cannot be read (or that
    // the caller already refused, such as a link that is no local file) only
    // the reasons are reported and nothing is dropped.
    void dropped(QPointF position, const QStringList& paths, const QStringList& refused = {});

    // Why a dropped path cannot be imported, or none when it can be read.
    static std::optional<QString> unreadableReason(const QString& path);

private:
    void report(std::optional<AttachmentDropSurface> surface);

    SurfaceResolver resolver_;
    HoverCallback onHover_;
    DropCallback onDrop_;
    RejectCallback onReject_;
    bool enabled_ = true;
    std::optional<AttachmentDropSurface> hovered_;
};

// The number of attachment files being imported per prompt; a prompt with
// none has no entry. Drives the loading state of the composer and cards.
class AttachmentImportActivity : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    int pendingImportCountForDialog(const QString& dialogId) const { return counts_.value(dialogId, 0); }
    bool isLoadingForDialog(const QString& dialogId) const { return pendingImportCountForDialog(dialogId) > 0; }

    // Counts fileCount files for the prompt while the operation runs; its
    // result or error passes through unchanged.
    template<typename T>
    QCoro::Task<T> track(QString dialogId, int fileCount, QCoro::Task<T> operation)
    {
        if (dialogId.isEmpty() || fileCount < 1) {
            co_return co_await std::move(operation);
        }
        add(dialogId, fileCount);
        // The workspace may close while the operation waits (an open chooser).
        QPointer<AttachmentImportActivity> self(this);
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(operation);
                if (self) {
                    self->add(dialogId, -fileCount);
                }
                co_return;
            } else {
                T result = co_await std::move(operation);
                if (self) {
                    self->add(dialogId, -fileCount);
                }
                co_return result;
            }
        } catch (...) {
            if (self) {
                self->add(dialogId, -fileCount);
            }
            throw;
        }
    }

signals:
    void changed();

private:
    void add(const QString& dialogId, int delta);
    QHash<QString, int> counts_;
};

// The file name reduced to a plain base name, safe to join to a folder.
QString plainDownloadFileName(const QString& fileName);

// The candidate folders of a download: the Downloads folder, when known.
QStringList attachmentDownloadDestinationDirectories(const std::optional<QString>& downloadsDirectory);

// Copies the stored file into the first candidate folder that takes it,
// under its name with " (n)" before the extension while the name is taken.
// The saved file's path, or none on any failure (never throws).
QCoro::Task<std::optional<QString>> downloadStoredAttachment(QString fileName, std::optional<AppStorageLayout> layout,
                                                            QString storagePath,
                                                            std::optional<QString> downloadsDirectory);
// The same with the user's Downloads folder.
QCoro::Task<std::optional<QString>> downloadStoredAttachment(QString fileName, std::optional<AppStorageLayout> layout,
                                                            QString storagePath);

}  // namespace corvane
