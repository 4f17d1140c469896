// Files dragged from the desktop onto the pane: reports which surface of the
// pane (composer or selected prompt) the drag is over, and hands the dropped
// files that can be read to the pane. Its children are the pane's content.
#pragma once

#include "infrastructure/media/attachment_intake.h"

#include <QtQml/QJSValue>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace corvane {

class AttachmentDropTargetItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AttachmentDropTarget)
    // function(x, y) -> "composer", "selectedDialog" or "" for no surface.
    Q_PROPERTY(QJSValue surfaceResolver READ surfaceResolver WRITE setSurfaceResolver NOTIFY surfaceResolverChanged)
    // The surface under the drag: "composer", "selectedDialog" or "".
    Q_PROPERTY(QString hoveredSurface READ hoveredSurface NOTIFY hoveredSurfaceChanged)

public:
    explicit AttachmentDropTargetItem(QQuickItem* parent = nullptr);

    const QJSValue& surfaceResolver() const { return resolver_; }
    void setSurfaceResolver(const QJSValue& resolver);
    QString hoveredSurface() const;

signals:
    void surfaceResolverChanged();
    void hoveredSurfaceChanged();
    void filesDropped(const QStringList& paths);
    // One sentence per dropped item that could not be read.
    void filesRejected(const QStringList& messages);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    std::optional<AttachmentDropSurface> resolve(QPointF position);

    QJSValue resolver_;
    std::optional<AttachmentDropSurface> hovered_;
    DesktopAttachmentDropTarget target_;
};

}  // namespace corvane
