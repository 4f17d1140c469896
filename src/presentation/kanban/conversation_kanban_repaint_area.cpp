#include "presentation/kanban/conversation_kanban_repaint_area.h"

#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRectangleNode>
#include <QtQuick/QSGRendererInterface>

namespace corvane {

ConversationKanbanRepaintArea::ConversationKanbanRepaintArea(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void ConversationKanbanRepaintArea::setRevision(int revision)
{
    if (revision_ == revision) {
        return;
    }
    revision_ = revision;
    update();
    emit revisionChanged();
}

QSGNode* ConversationKanbanRepaintArea::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    QQuickWindow* shownIn = window();
    if (!shownIn || shownIn->rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
        delete old;
        return nullptr;
    }
    // A new revision replaces the node: a removed node's whole rectangle
    // joins the window's repaint region at once, during the sync, before
    // the cards behind (this item changes after them, and the latest
    // changed item syncs first) replace their text nodes, whose removed
    // rectangles then fall inside it instead of piling up one by one.
    if (old && paintedRevision_ != revision_) {
        delete old;
        old = nullptr;
    }
    paintedRevision_ = revision_;
    auto* node = static_cast<QSGRectangleNode*>(old);
    if (!node) {
        node = shownIn->createRectangleNode();
        node->setColor(Qt::transparent);
    }
    node->setRect(boundingRect());
    // Dirty even when its rectangle stayed: the renderer repaints it, and
    // so everything behind it, in the next frame.
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

}  // namespace corvane
