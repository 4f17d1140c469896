// The two small menus of one prompt: its status, picked at the pointer, and
// moving it one place up or down in its task. Both open in the workspace's
// menu layer and give back the choice, or nothing when dismissed.
#pragma once

#include "presentation/widgets/workspace_menu_host.h"

#include <QtCore/QStringList>

namespace corvane {

class DialogReorderAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration")
public:
    enum Value { moveUp, moveDown };
    Q_ENUM(Value)
};

class DialogStatusMenuRequest : public corvane::WorkspaceMenuRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showDialogStatusMenu")
    Q_PROPERTY(QStringList statuses READ statuses CONSTANT)
    Q_PROPERTY(QString currentStatus READ currentStatus CONSTANT)

public:
    static inline const QString kMenuKey = QStringLiteral("dialog-status-context-menu");
    static inline const QString kItemKeyPrefix = QStringLiteral("dialog-status-context-item-");
    static inline const QString kBarrierLabel = QStringLiteral("Prompt status menu");

    DialogStatusMenuRequest(QRectF bounds, QPointF pointer, QString currentStatus);

    // The five statuses in their order.
    QStringList statuses() const;
    QString currentStatus() const { return current_; }
    QRectF cardRect(double windowWidth, double windowHeight) const override;

private:
    QRectF bounds_;
    QPointF pointer_;
    QString current_;
};

class DialogReorderMenuRequest : public corvane::WorkspaceMenuRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showDialogReorderMenu")
    Q_PROPERTY(bool canMoveUp READ canMoveUp CONSTANT)
    Q_PROPERTY(bool canMoveDown READ canMoveDown CONSTANT)
    // The row that takes the focus when the menu opens: 0, 1, or -1 for none.
    Q_PROPERTY(int initialFocusIndex READ initialFocusIndex CONSTANT)

public:
    static inline const QString kMenuKey = QStringLiteral("dialogReorderMenu");
    static inline const QString kBarrierLabel = QStringLiteral("Prompt reorder menu");

    DialogReorderMenuRequest(QRectF anchor, bool canMoveUp, bool canMoveDown, bool focusFirstOption);

    bool canMoveUp() const { return canMoveUp_; }
    bool canMoveDown() const { return canMoveDown_; }
    int initialFocusIndex() const;
    QRectF cardRect(double windowWidth, double windowHeight) const override;

private:
    QRectF anchor_;
    bool canMoveUp_;
    bool canMoveDown_;
    bool focusFirstOption_;
};

// The chosen status code (also the current one), or nothing. Bounds and
// pointer are in scene coordinates; the menu stays inside the bounds'
// right and bottom edges.
QCoro::Task<std::optional<QString>> showDialogStatusMenu(WorkspaceMenuHost* host, QRectF bounds, QPointF pointer,
                                                         QString currentStatus);
QCoro::Task<std::optional<DialogReorderAction::Value>> showDialogReorderMenu(WorkspaceMenuHost* host, QRectF anchor,
                                                                             bool canMoveUp, bool canMoveDown,
                                                                             bool focusFirstOption);

}  // namespace corvane
