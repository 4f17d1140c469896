/*
 * Holds the state of one attachment preview and lets a coroutine wait until that preview ends.
 * openPreview() loads the bytes, hands them to show() and then suspends on the closed signal,
 * which close() and the destructor emit for an active preview. A load without bytes, or a
 * presenter that has gone by then, gives an unsuccessful result with a message instead.
 */
#include "presentation/screens/attachments/attachment_preview_presenter.h"

#include <qcoro/qcorosignal.h>

namespace corvane {

AttachmentPreviewPresenter::~AttachmentPreviewPresenter()
{
    if (active_) {
        emit closed();
    }
}

QString AttachmentPreviewPresenter::previewType() const
{
    return type_ == AttachmentPreviewType::pdf ? QStringLiteral("pdf") : QStringLiteral("image");
}

QString AttachmentPreviewPresenter::unavailableText() const
{
    return QStringLiteral("Preview unavailable for ") + fileName_ + QLatin1Char('.');
}

void AttachmentPreviewPresenter::show(const QString& fileName, AttachmentPreviewType type, QByteArray bytes,
                                      const QString& localPath)
{
    // Closing the preview already open emits closed, so the launcher call waiting on it finishes
    // before the new content is stored.
    if (active_) {
        close();
    }
    fileName_ = fileName;
    type_ = type;
    bytes_ = std::move(bytes);
    documentSource_ = localPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(localPath);
    active_ = true;
    emit changed();
}

void AttachmentPreviewPresenter::close()
{
    if (!active_) {
        return;
    }
    // Cleared before the signals go out, so a handler that calls close() again returns at once.
    active_ = false;
    bytes_.clear();
    documentSource_ = QUrl();
    emit changed();
    emit closed();
}

QCoro::Task<AttachmentPreviewLaunchResult> NavigatorAttachmentPreviewLauncher::openPreview(
    AttachmentDescriptor descriptor, AttachmentPreviewType type)
{
    const AttachmentPreviewPayloadLoader loader = loader_;
    // The load suspends this coroutine, and the presenter can be destroyed meanwhile; the QPointer
    // then reads null.
    const QPointer<AttachmentPreviewPresenter> presenter = presenter_;
    const std::optional<QByteArray> bytes = co_await loader.loadBytes(descriptor);
    if (!bytes || bytes->isEmpty()) {
        co_return AttachmentPreviewLaunchResult{
            false, QStringLiteral("No in-app preview is available for ") + descriptor.fileName +
                       QStringLiteral(". Opened it in your default app instead.")};
    }
    if (presenter.isNull()) {
        co_return AttachmentPreviewLaunchResult{false, QStringLiteral("Could not preview ") + descriptor.fileName +
                                                           QLatin1Char('.')};
    }
    const QString localPath =
        resolveLocalAttachmentPath(descriptor.storagePath, loader.layout()).value_or(QString());
    presenter->show(descriptor.fileName, type, *bytes, localPath);
    // Completes when the page closes, or when the presenter goes with its view.
    co_await qCoro(presenter.data(), &AttachmentPreviewPresenter::closed);
    co_return AttachmentPreviewLaunchResult{true, std::nullopt};
}

}  // namespace corvane
