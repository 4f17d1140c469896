/*
 * Feeds Qt's drag events to target_, which works back through the four callbacks given in the
 * constructor: one maps a position to a surface by calling the QML resolver, one stores the
 * hovered surface, and two re-emit the dropped paths and the refusal messages as signals. The
 * event handlers never set hovered_ themselves; it changes only in the surface callback.
 */
#include "presentation/screens/attachments/attachment_drop_target_item.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>

namespace corvane {

namespace {

QString surfaceName(std::optional<AttachmentDropSurface> surface)
{
    if (!surface) {
        return {};
    }
    return *surface == AttachmentDropSurface::composer ? QStringLiteral("composer")
                                                       : QStringLiteral("selectedDialog");
}

}  // namespace

// The callbacks capture this and use resolver_ and hovered_, so target_ must stay declared after
// both: it is then built last and destroyed first.
AttachmentDropTargetItem::AttachmentDropTargetItem(QQuickItem* parent)
    : QQuickItem(parent),
      target_(
          [this](QPointF position) { return resolve(position); },
          [this](std::optional<AttachmentDropSurface> surface) {
              hovered_ = surface;
              emit hoveredSurfaceChanged();
          },
          [this](const QStringList& paths) { emit filesDropped(paths); },
          [this](const QStringList& messages) { emit filesRejected(messages); })
{
    // Qt Quick delivers drag and drop events only to items with this flag.
    setFlag(ItemAcceptsDrops, true);
}

void AttachmentDropTargetItem::setSurfaceResolver(const QJSValue& resolver)
{
    resolver_ = resolver;
    emit surfaceResolverChanged();
}

QString AttachmentDropTargetItem::hoveredSurface() const
{
    return surfaceName(hovered_);
}

std::optional<AttachmentDropSurface> AttachmentDropTargetItem::resolve(QPointF position)
{
    // Until QML assigns a function, every position counts as no surface.
    if (!resolver_.isCallable()) {
        return std::nullopt;
    }
    // Any other text, including "" or a thrown error turned into a string, ends as no surface.
    const QString name = resolver_.call({QJSValue(position.x()), QJSValue(position.y())}).toString();
    if (name == QLatin1String("composer")) {
        return AttachmentDropSurface::composer;
    }
    if (name == QLatin1String("selectedDialog")) {
        return AttachmentDropSurface::selectedDialog;
    }
    return std::nullopt;
}

void AttachmentDropTargetItem::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    target_.dragMoved(event->position());
}

void AttachmentDropTargetItem::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
    target_.dragMoved(event->position());
}

void AttachmentDropTargetItem::dragLeaveEvent(QDragLeaveEvent*)
{
    target_.dragLeft();
}

void AttachmentDropTargetItem::dropEvent(QDropEvent* event)
{
    // Files come only from text/uri-list, and only local ones.
    QStringList paths;
    QStringList refused;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        } else if (!url.isEmpty()) {
            // A web URL ending in "/cat.png" is reported as "cat.png"; one ending in "/" has no
            // file name, so the whole URL is shown.
            const QString name = url.fileName().isEmpty() ? url.toDisplayString() : url.fileName();
            refused.append(name + QStringLiteral(" could not be attached: it is not a local file."));
        }
    }
    event->acceptProposedAction();
    target_.dropped(event->position(), paths, refused);
}

void AttachmentDropTargetItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemEnabledHasChanged) {
        target_.setEnabled(value.boolValue);
        if (!value.boolValue) {
            // A drag may be over the item when it is disabled, so it is ended here as if it had
            // left.
            target_.dragLeft();
        }
    }
    QQuickItem::itemChange(change, value);
}

}  // namespace corvane
