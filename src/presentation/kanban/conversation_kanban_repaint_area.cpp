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
