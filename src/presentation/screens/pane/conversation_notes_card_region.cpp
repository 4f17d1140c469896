#include "presentation/screens/pane/conversation_notes_card_region.h"

#include <QtGui/QMouseEvent>

namespace corvane {

bool NotesDoubleClickTracker::press(Qt::MouseButtons buttons, QPointF position, qint64 timestampMs)
{
    if (buttons != Qt::LeftButton) {
        return false;
    }
    if (last_ && timestampMs - last_->first <= kMaxIntervalMs
        && QLineF(last_->second, position).length() <= kMaxDistance) {
        last_.reset();
        return true;
    }
    last_ = std::make_pair(timestampMs, position);
    return false;
}

ConversationNotesCardRegion::ConversationNotesCardRegion(QQuickItem* parent) : QQuickItem(parent)
{
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
}

void ConversationNotesCardRegion::notePress(const QMouseEvent* event)
{
    const QPointF scenePosition = event->scenePosition();
    // A press a child saw first and then passed up is the same press.
    const auto seen = std::make_pair(qint64(event->timestamp()), scenePosition);
    if (lastSeen_ == seen) {
        return;
    }
    lastSeen_ = seen;
    if (tracker_.press(event->buttons(), scenePosition, qint64(event->timestamp()))) {
        emit doubleClicked();
    }
}

bool ConversationNotesCardRegion::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        notePress(static_cast<QMouseEvent*>(event));
    }
    return false;  // the text keeps its selection and links
}

void ConversationNotesCardRegion::mousePressEvent(QMouseEvent* event)
{
    // Presses on the card's empty parts.
    notePress(event);
    event->accept();
}

}  // namespace corvane
