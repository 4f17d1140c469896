// Opening an attachment from its thumbnail: images and PDFs in the app's own
// preview, anything else in the desktop's default application, and an
// attachment without a stored file not at all. Every failure becomes a
// message for the user, never an error.
#pragma once

#include "infrastructure/storage/app_storage_layout.h"
#include "infrastructure/storage/attachment_storage_service.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

enum class AttachmentFileType { image, pdf, video, external, unknown };
enum class AttachmentOpenMode { inAppPreview, externalApplication, unsupported };
enum class AttachmentPreviewType { image, pdf };

struct AttachmentOpenStrategy {
    AttachmentFileType fileType = AttachmentFileType::unknown;
    AttachmentOpenMode openMode = AttachmentOpenMode::unsupported;
    std::optional<AttachmentPreviewType> previewType;

    friend bool operator==(const AttachmentOpenStrategy&, const AttachmentOpenStrategy&) = default;
};

struct AttachmentOpenOutcome {
    std::optional<QString> message;
};

struct AttachmentPreviewLaunchResult {
    bool opened = false;
    std::optional<QString> message;
};

struct AttachmentExternalOpenResult {
    bool opened = false;
    std::optional<QString> message;
};

class AttachmentOpenResolver {
public:
    static AttachmentOpenStrategy resolve(const AttachmentDescriptor& descriptor);
};

// Reads a stored attachment whole for the preview and the thumbnails.
class AttachmentPreviewPayloadLoader {
public:
    explicit AttachmentPreviewPayloadLoader(AppStorageLayout layout) : layout_(std::move(layout)) {}
    // None for no path, a missing or unreadable file, or an empty one. A path
    // that leaves the attachments folder throws StoragePathError.
    QCoro::Task<std::optional<QByteArray>> loadBytes(AttachmentDescriptor descriptor) const;
    const AppStorageLayout& layout() const { return layout_; }

private:
    AppStorageLayout layout_;
};

// Shows the in-app preview and completes when it has been closed.
class AttachmentPreviewLauncher {
public:
    virtual ~AttachmentPreviewLauncher() = default;
    virtual QCoro::Task<AttachmentPreviewLaunchResult> openPreview(AttachmentDescriptor descriptor,
                                                                   AttachmentPreviewType type) = 0;
};

class AttachmentExternalOpener {
public:
    virtual ~AttachmentExternalOpener() = default;
    virtual QCoro::Task<AttachmentExternalOpenResult> open(AttachmentDescriptor descriptor) = 0;
};

// How the desktop's file opener answered.
enum class DesktopOpenStatus { done, fileNotFound, noApplication, permissionDenied, error };
struct DesktopOpenAnswer {
    DesktopOpenStatus status = DesktopOpenStatus::done;
    QString message;
};

// Hands the file to the desktop's default application (QDesktopServices),
// after checking it is there, readable, and not something that would run.
class PlatformAttachmentExternalOpener final : public AttachmentExternalOpener {
public:
    using DesktopOpener = std::function<DesktopOpenAnswer(const QString& path, const QString& mimeTypeHint)>;

    explicit PlatformAttachmentExternalOpener(AppStorageLayout layout, DesktopOpener opener = {});
    QCoro::Task<AttachmentExternalOpenResult> open(AttachmentDescriptor descriptor) override;

    // Programs, scripts and desktop launchers: opening one could run it.
    static bool isRunnable(const QString& path);

private:
    AppStorageLayout layout_;
    DesktopOpener opener_;
};

class AttachmentOpenService {
public:
    AttachmentOpenService(std::shared_ptr<AttachmentPreviewLauncher> launcher,
                          std::shared_ptr<AttachmentExternalOpener> externalOpener)
        : launcher_(std::move(launcher)), externalOpener_(std::move(externalOpener))
    {
    }
    QCoro::Task<AttachmentOpenOutcome> openAttachment(AttachmentDescriptor descriptor);

private:
    std::shared_ptr<AttachmentPreviewLauncher> launcher_;
    std::shared_ptr<AttachmentExternalOpener> externalOpener_;
};

}  // namespace corvane
