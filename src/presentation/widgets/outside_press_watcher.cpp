#include "presentation/widgets/outside_press_watcher.h"

#include <QtGui/QMouseEvent>
#include <QtQuick/QQuickWindow>

namespace corvane {

OutsidePressWatcher::OutsidePressWatcher(QQuickItem* parent) : QQuickItem(parent) {}

void OutsidePressWatcher::setExemptItem(QQuickItem* item)
{
    if (exempt_ == item) return;
    exempt_ = item;
    emit exemptItemChanged();
}

void OutsidePressWatcher::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = data.window;
    if (watchedWindow_) watchedWindow_->installEventFilter(this);
}

bool OutsidePressWatcher::containsScenePoint(const QQuickItem* item, QPointF scenePoint) const
{
    return item && item->isVisible() && item->contains(item->mapFromScene(scenePoint));
}

bool OutsidePressWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        const QPointF scenePoint = static_cast<QMouseEvent*>(event)->scenePosition();
        if (!containsScenePoint(this, scenePoint) && !containsScenePoint(exempt_, scenePoint)) {
            emit pressedOutside();
        }
    }
    return QQuickItem::eventFilter(watched, event);  // never swallows the press
}

}  // namespace corvane
