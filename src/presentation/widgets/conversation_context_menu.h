// The task menu's view state: the main rows for one task, the open submenu
// with its rows, where both cards sit, and the 120 ms grace before a
// submenu closes (so the pointer can travel from a row to its submenu).
// It closes with a ConversationMenuSelection as a map, or with nothing.
#pragma once

#include "core/utils/clock.h"
#include "presentation/widgets/conversation_view_model.h"
#include "presentation/widgets/workspace_menu_host.h"

#include <QtGui/QColor>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class ConversationAction : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration")
public:
    enum Value { Pin, MoveToProject, Priority, ChangeStatus, MarkAllPrompts, Rename, TaskNotes, Delete };
    Q_ENUM(Value)
};

class ConversationSubmenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration")
public:
    enum Value { None = -1, Project, Priority, TaskStatus, MarkAllPrompts };
    Q_ENUM(Value)
};

struct ConversationMenuSelection {
    ConversationAction::Value action = ConversationAction::Pin;
    // A project id, a priority or a status code; invalid for the others.
    QVariant argument{};

    QVariantMap toVariant() const;
    static std::optional<ConversationMenuSelection> fromVariant(const QVariant& value);
};

struct ConversationMenuProject {
    QString id;
    QString name;
};

// One row of either card.
struct ConversationMenuRow {
    Q_GADGET
    QML_VALUE_TYPE(conversationMenuRow)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(int action MEMBER action)
    Q_PROPERTY(int submenu MEMBER submenu)
    Q_PROPERTY(bool checked MEMBER checked)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QColor labelColor MEMBER labelColor)

public:
    QString key{};
    QString label{};
    int action = -1;                           // a main row that acts at once
    int submenu = ConversationSubmenu::None;   // a main row that opens a submenu
    bool checked = false;                      // the task's current value
    QString status{};                          // the status a submenu row's dot shows
    QColor labelColor{};                       // invalid: the theme's text colour
    QVariant value{};
};

class ConversationContextMenuRequest : public corvane::WorkspaceMenuRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the task menu's controller")
    Q_PROPERTY(QVariantList mainRows READ mainRowsVariant CONSTANT)
    Q_PROPERTY(int openSubmenu READ openSubmenu NOTIFY openSubmenuChanged)
    Q_PROPERTY(QVariantList submenuRows READ submenuRowsVariant NOTIFY openSubmenuChanged)
    Q_PROPERTY(bool focusFirstOption READ focusFirstOption CONSTANT)

public:
    static constexpr qint64 kSubmenuCloseDelayMs = 120;

    struct Options {
        bool focusFirstOption = false;
        ConversationSubmenu::Value initialSubmenu = ConversationSubmenu::None;
    };

    ConversationContextMenuRequest(QPointF pointer, ConversationViewModel model,
                                   std::vector<ConversationMenuProject> projects, Options options,
                                   TimerFactory& timers);
    ~ConversationContextMenuRequest() override;

    const std::vector<ConversationMenuRow>& mainRows() const { return mainRows_; }
    std::vector<ConversationMenuRow> submenuRows() const;
    QVariantList mainRowsVariant() const;
    QVariantList submenuRowsVariant() const;
    int openSubmenu() const { return openSubmenu_; }
    bool focusFirstOption() const { return options_.focusFirstOption; }

    // The main card; the submenu card beside the row that opened it.
    QRectF cardRect(double windowWidth, double windowHeight) const override;
    Q_INVOKABLE QRectF submenuRect(double windowWidth, double windowHeight) const;

    // Opens a submenu at once, cancelling a pending close.
    Q_INVOKABLE void showSubmenu(int submenu);
    // Closes the open submenu after 120 ms unless something reopens it.
    Q_INVOKABLE void scheduleSubmenuClose();
    // The pointer on and off a main row and the submenu card.
    Q_INVOKABLE void enterMainRow(int index);
    Q_INVOKABLE void leaveMainRow(int index);
    Q_INVOKABLE void enterSubmenuCard();
    Q_INVOKABLE void leaveSubmenuCard();
    // A tap, Enter or Space on a row.
    Q_INVOKABLE void activateMainRow(int index);
    Q_INVOKABLE void activateSubmenuRow(int index);
    // A digit 1-5 while the priority submenu has the focus chooses it;
    // true when the key was used.
    Q_INVOKABLE bool handleSubmenuKey(int key);

signals:
    void openSubmenuChanged();

private:
    int rowIndexOfSubmenu(int submenu) const;

    QPointF pointer_;
    ConversationViewModel model_;
    std::vector<ConversationMenuProject> projects_;
    Options options_;
    std::vector<ConversationMenuRow> mainRows_;
    int openSubmenu_ = ConversationSubmenu::None;
    std::unique_ptr<AppTimer> closeTimer_;
};

}  // namespace corvane
