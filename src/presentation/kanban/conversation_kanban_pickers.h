// The board's two pickers' shared rules: the controller through which the
// keyboard opens and closes a picker's menu (a request made before a
// picker is attached opens it once one attaches; a second request cancels
// it), the status menu's shortcut chips, and the status menu's geometry.
#pragma once

#include "domain/models/conversation_status_filter.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvane {

// The board keeps its own copy of the sidebar's quick status choices.
struct ConversationKanbanStatusFilterShortcut {
    QString id;
    QString label;
    QStringList statuses;

    // "all", "in-progress", "completed", then one per status.
    static const std::vector<ConversationKanbanStatusFilterShortcut>& options();
    static const ConversationKanbanStatusFilterShortcut* find(const QString& id);
    bool isActive(const ConversationStatusFilter& filter) const { return filter.selectsExactly(statuses); }
    ConversationStatusFilter apply(const ConversationStatusFilter& filter) const
    {
        return filter.replaceSelection(statuses);
    }
};

// The chip section's height, estimated to place the menu before it is
// built: chips of the labels laid out in rows of at most 196 px.
double conversationStatusFilterShortcutSectionHeight(const QFont& chipFont);
// The status menu: 220 wide, the chips and five rows of 36 with 6 px above
// and below; right-aligned to the picker, below it when it fits, else above,
// else as low as it may go.
QRectF conversationKanbanStatusMenuRect(QSizeF window, QRectF anchor, double chipSectionHeight);

// The status picker's tooltip.
QString conversationKanbanStatusFilterTooltip(const ConversationStatusFilter& filter);

class ConversationKanbanPickerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the board")
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)

public:
    // focusFirstOnShortcut: the status picker's menu opens focused on its
    // first entry when the keyboard asks.
    explicit ConversationKanbanPickerController(bool focusFirstOnShortcut, QObject* parent = nullptr);

    bool menuOpen() const { return menuOpen_; }
    bool attached() const { return attached_; }
    bool hasPendingOpen() const { return pendingOpen_; }

    // The picker's view appears and goes.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();
    // The keyboard: open, close when open, or wait for a picker.
    void toggleMenu();
    void setMenuOpen(bool open);

signals:
    void menuOpenChanged();
    // The attached picker opens its menu (it knows where it is).
    void openRequested(bool focusFirstOption);
    // The open menu closes without a choice.
    void closeRequested();

private:
    bool focusFirstOnShortcut_;
    bool attached_ = false;
    bool pendingOpen_ = false;
    bool menuOpen_ = false;
};

}  // namespace corvane
