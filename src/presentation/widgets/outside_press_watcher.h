// Reports mouse presses anywhere in the window outside this item's bounds
// (and outside an exempt item, such as its context menu), before they reach
// their target. Views use it to end a text selection on an outside click.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>

namespace corvane {

class OutsidePressWatcher : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* exemptItem READ exemptItem WRITE setExemptItem NOTIFY exemptItemChanged)

public:
    explicit OutsidePressWatcher(QQuickItem* parent = nullptr);
    QQuickItem* exemptItem() const { return exempt_; }
    void setExemptItem(QQuickItem* item);

signals:
    void pressedOutside();
    void exemptItemChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool containsScenePoint(const QQuickItem* item, QPointF scenePoint) const;

    QPointer<QQuickWindow> watchedWindow_;
    QPointer<QQuickItem> exempt_;
};

}  // namespace corvane
