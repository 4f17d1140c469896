// The in-app preview of an image or PDF attachment: the presenter holds what
// the full-window preview page shows, and the launcher opens it with the
// file's bytes and completes when the person has closed it.
#pragma once

#include "infrastructure/media/attachment_open_service.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class AttachmentPreviewPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace")
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    // "image" or "pdf".
    Q_PROPERTY(QString previewType READ previewType NOTIFY changed)
    Q_PROPERTY(QByteArray bytes READ bytes NOTIFY changed)
    Q_PROPERTY(QUrl documentSource READ documentSource NOTIFY changed)
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY changed)

public:
    using QObject::QObject;
    // A preview still open completes its launcher's wait.
    ~AttachmentPreviewPresenter() override;

    bool active() const { return active_; }
    const QString& fileName() const { return fileName_; }
    QString previewType() const;
    const QByteArray& bytes() const { return bytes_; }
    const QUrl& documentSource() const { return documentSource_; }
    QString unavailableText() const;

    void show(const QString& fileName, AttachmentPreviewType type, QByteArray bytes, const QString& localPath);
    // Escape, the back control, or the workspace going away.
    Q_INVOKABLE void close();

signals:
    void changed();
    void closed();

private:
    bool active_ = false;
    QString fileName_;
    AttachmentPreviewType type_ = AttachmentPreviewType::image;
    QByteArray bytes_;
    QUrl documentSource_;
};

class NavigatorAttachmentPreviewLauncher final : public AttachmentPreviewLauncher {
public:
    // The presenter belongs to the view; when it is gone the preview cannot be shown.
    NavigatorAttachmentPreviewLauncher(AttachmentPreviewPayloadLoader loader, AttachmentPreviewPresenter* presenter)
        : loader_(std::move(loader)), presenter_(presenter)
    {
    }
    QCoro::Task<AttachmentPreviewLaunchResult> openPreview(AttachmentDescriptor descriptor,
                                                           AttachmentPreviewType type) override;

private:
    AttachmentPreviewPayloadLoader loader_;
    QPointer<AttachmentPreviewPresenter> presenter_;
};

}  // namespace corvane
