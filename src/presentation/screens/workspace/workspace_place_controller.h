// A handle through which the screen drives one of its places (the sidebar,
// the board) whether or not its view exists: commands reach the
// attached view; reveals and focus requests wait until a view attaches.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <vector>

namespace corvane {

class WorkspacePlaceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)
    Q_PROPERTY(bool isSearchFieldFocused READ isSearchFieldFocused WRITE setSearchFieldFocused NOTIFY focusChanged)

public:
    // What the screen asks of a view. Every command is handled by each view
    // it is sent to (a view test checks that every value reaches a handler);
    // a surface that needs a new one adds the value and its handler together.
    enum class Command {
        RevealConversation,           // sidebar: the task id
        RevealKanbanConversation,     // sidebar: the task id opened from the board
        RevealNavigatedConversation,  // sidebar: the task id reached through the history
        RevealQuickSearchMatch,       // sidebar: the task id of the current match
    };
    Q_ENUM(Command)

    explicit WorkspacePlaceController(QString name, QObject* parent = nullptr);

    const QString& name() const { return name_; }
    bool attached() const { return attached_; }
    // Answers of the attached view; false without one.
    bool isSearchFieldFocused() const { return attached_ && searchFieldFocused_; }
    void setSearchFieldFocused(bool value);

    // The view calls these when it appears and goes; attaching hands it the
    // requests kept meanwhile, in order.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();

    // A command for the view; without one it does nothing.
    void request(Command command, const QVariant& argument = {});
    // A request that waits for a view when none is attached.
    void requestKept(Command command, const QVariant& argument = {});
    const std::vector<std::pair<Command, QVariant>>& keptRequests() const { return kept_; }

signals:
    void attachedChanged();
    void focusChanged();
    void commandRequested(corvane::WorkspacePlaceController::Command command, const QVariant& argument);

private:
    QString name_;
    bool attached_ = false;
    bool searchFieldFocused_ = false;
    std::vector<std::pair<Command, QVariant>> kept_;
};

}  // namespace corvane
