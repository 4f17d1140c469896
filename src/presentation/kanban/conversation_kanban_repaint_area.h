// Repaints a whole area at once under Qt's software renderer when many of
// its items changed. That renderer keeps the parts of the window to repaint
// as a region of rectangles and merges every changed node's rectangle into
// it, front to back, at a cost that grows with the rectangles already
// there: a search that re-binds the cards of five columns side by side left
// hundreds of rectangles and took longer to merge than to paint. This item,
// in front of the area, adds the area's own rectangle first, so the cards
// behind it merge into one rectangle per column. It draws nothing (a clear
// fill paints no pixel) and makes no node under other renderers.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace corvane {

class ConversationKanbanRepaintArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A new value repaints the area in the next frame.
    Q_PROPERTY(int revision READ revision WRITE setRevision NOTIFY revisionChanged)

public:
    explicit ConversationKanbanRepaintArea(QQuickItem* parent = nullptr);

    int revision() const { return revision_; }
    void setRevision(int revision);

signals:
    void revisionChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    int revision_ = 0;
    int paintedRevision_ = 0;
};

}  // namespace corvane
