// A handle through which the screen follows one of its places (the board)
// whether or not its view exists: the view says when it appears and goes,
// and answers whether its search field has the focus.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class WorkspacePlaceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)
    Q_PROPERTY(bool isSearchFieldFocused READ isSearchFieldFocused WRITE setSearchFieldFocused NOTIFY focusChanged)

public:
    explicit WorkspacePlaceController(QString name, QObject* parent = nullptr);

    const QString& name() const { return name_; }
    bool attached() const { return attached_; }
    // Answers of the attached view; false without one.
    bool isSearchFieldFocused() const { return attached_ && searchFieldFocused_; }
    void setSearchFieldFocused(bool value);

    // The view calls these when it appears and goes.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();

signals:
    void attachedChanged();
    void focusChanged();

private:
    QString name_;
    bool attached_ = false;
    bool searchFieldFocused_ = false;
};

}  // namespace corvane
