// The choosers that attachments come from: several files of any kind, or one
// photo. On Linux the photo library is an image file dialog. The composer's
// import goes through this interface, so a platform without a chooser (or a
// test) can stand in.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <vector>

class QQuickItem;

namespace corvane {

// One chosen file: its name as the chooser reports it (may be empty), its
// path, or its bytes when the chooser gives no path.
struct PickedAttachmentFile {
    QString name{};
    QString path{};
    std::optional<QByteArray> bytes{};
    std::optional<QString> mimeType{};
};

// The chooser could not be shown (missing plug-in, platform error).
class AttachmentPickerUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// This platform offers no such chooser.
class AttachmentPickerUnsupportedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AttachmentPickers {
public:
    virtual ~AttachmentPickers() = default;
    // The chosen files in the chooser's order; empty when cancelled.
    virtual QCoro::Task<std::vector<PickedAttachmentFile>> pickFiles() = 0;
    // The chosen image, or none when cancelled.
    virtual QCoro::Task<std::optional<PickedAttachmentFile>> pickPhoto() = 0;
};

// Qt Quick Dialogs over the window of a host item (the composer panel).
// Without a host, or once its window has gone, the choosers are unavailable.
class QuickAttachmentPickers final : public AttachmentPickers {
public:
    void setHost(QQuickItem* host) { host_ = host; }
    QCoro::Task<std::vector<PickedAttachmentFile>> pickFiles() override;
    QCoro::Task<std::optional<PickedAttachmentFile>> pickPhoto() override;

private:
    QPointer<QQuickItem> host_;
};

}  // namespace corvane
