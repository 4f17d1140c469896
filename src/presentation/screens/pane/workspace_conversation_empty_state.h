// What the pane shows where there is nothing to show: no task selected, or a
// task without prompts and notes. The texts and icon of each variant.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class WorkspaceConversationEmptyPresentation {
    Q_GADGET
    QML_VALUE_TYPE(workspaceConversationEmptyPresentation)
    Q_PROPERTY(QString badgeLabel MEMBER badgeLabel CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString body MEMBER body CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(bool showsShortcutHint MEMBER showsShortcutHint CONSTANT)

public:
    QString badgeLabel;
    QString title;
    QString body;
    QString icon;  // "forum" or "editNote"
    bool showsShortcutHint = false;
};

class WorkspaceConversationEmptyStates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int noSelectionVariant READ noSelectionVariant CONSTANT)
    Q_PROPERTY(int emptyConversationVariant READ emptyConversationVariant CONSTANT)

public:
    enum class Variant { noSelection, emptyConversation };
    Q_ENUM(Variant)

    explicit WorkspaceConversationEmptyStates(QObject* parent = nullptr) : QObject(parent) {}
    // QML reads the variants by these names (its enum keys must be capitalised).
    static int noSelectionVariant() { return int(Variant::noSelection); }
    static int emptyConversationVariant() { return int(Variant::emptyConversation); }

    // Every variant after noSelection reads as an empty task.
    static WorkspaceConversationEmptyPresentation of(Variant variant);
    Q_INVOKABLE corvane::WorkspaceConversationEmptyPresentation presentation(int variant) const
    {
        return of(variant == int(Variant::noSelection) ? Variant::noSelection : Variant::emptyConversation);
    }
};

}  // namespace corvane
