// The notes card's double click: two primary presses at most 300 ms and
// 100 px apart, seen over the whole card (its text and links included) and
// never taken from them. A third press starts a new pair.
#pragma once

#include <QtCore/QPointF>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <optional>

namespace corvane {

class NotesDoubleClickTracker {
public:
    static constexpr qint64 kMaxIntervalMs = 300;
    static constexpr double kMaxDistance = 100;

    // A press with these buttons at this time and place; true when it ends a double click.
    bool press(Qt::MouseButtons buttons, QPointF position, qint64 timestampMs);

private:
    std::optional<std::pair<qint64, QPointF>> last_;
};

class ConversationNotesCardRegion : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ConversationNotesCardRegion(QQuickItem* parent = nullptr);

signals:
    void doubleClicked();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void notePress(const QMouseEvent* event);

    NotesDoubleClickTracker tracker_;
    std::optional<std::pair<qint64, QPointF>> lastSeen_;
};

}  // namespace corvane
