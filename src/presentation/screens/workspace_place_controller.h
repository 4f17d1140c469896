// A handle through which the screen drives one of its places (the sidebar,
// the pane, the board) whether or not its view exists: commands reach the
// attached view; reveals and focus requests wait until a view attaches.
#pragma once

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
    Q_PROPERTY(bool hasComposerFocus READ hasComposerFocus WRITE setHasComposerFocus NOTIFY focusChanged)
    Q_PROPERTY(bool isSearchFieldFocused READ isSearchFieldFocused WRITE setSearchFieldFocused NOTIFY focusChanged)

public:
    explicit WorkspacePlaceController(QString name, QObject* parent = nullptr);

    const QString& name() const { return name_; }
    bool attached() const { return attached_; }
    // Answers of the attached view; false without one.
    bool hasComposerFocus() const { return attached_ && hasComposerFocus_; }
    void setHasComposerFocus(bool value);
    bool isSearchFieldFocused() const { return attached_ && searchFieldFocused_; }
    void setSearchFieldFocused(bool value);

    // The view calls these when it appears and goes; attaching hands it the
    // requests kept meanwhile, in order.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();

    // A command for the view; without one it does nothing.
    void request(const QString& command, const QVariant& argument = {});
    // A request that waits for a view when none is attached.
    void requestKept(const QString& command, const QVariant& argument = {});
    const std::vector<std::pair<QString, QVariant>>& keptRequests() const { return kept_; }

signals:
    void attachedChanged();
    void focusChanged();
    void commandRequested(const QString& command, const QVariant& argument);

private:
    QString name_;
    bool attached_ = false;
    bool hasComposerFocus_ = false;
    bool searchFieldFocused_ = false;
    std::vector<std::pair<QString, QVariant>> kept_;
};

}  // namespace corvane
