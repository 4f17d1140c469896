/*
 * Builds the status menu's shortcut chips, estimates the room they take, places the menu, and
 * turns keyboard requests into signals for the attached picker. The height estimate walks the same
 * chip list that find searches, and its result is passed on as chipSectionHeight. The controller
 * opens nothing itself: toggleMenu only emits a request, and menuOpen_ changes when setMenuOpen is
 * told of the outcome.
 */
#include "presentation/kanban/conversation_kanban_pickers.h"

#include "core/dialog_status.h"
#include "presentation/widgets/menu_placement.h"

#include <QtGui/QFontMetricsF>

#include <cmath>

namespace corvane {

const std::vector<ConversationKanbanStatusFilterShortcut>& ConversationKanbanStatusFilterShortcut::options()
{
    static const std::vector<ConversationKanbanStatusFilterShortcut> list = [] {
        // Built on the first call and kept for the program's life, so the pointers find returns
        // stay valid. Ids of the single-status chips are lower case: DRAFT gets "draft", and find,
        // which compares exactly, does not match "DRAFT".
        std::vector<ConversationKanbanStatusFilterShortcut> all{
            {QStringLiteral("all"), QStringLiteral("All"), DialogStatus::canonicalOrder()},
            {QStringLiteral("in-progress"), QStringLiteral("In progress"),
             {QStringLiteral("DRAFT"), QStringLiteral("OPEN"), QStringLiteral("EXECUTING")}},
            {QStringLiteral("completed"), QStringLiteral("Completed"), {QStringLiteral("DONE"), QStringLiteral("REJECTED")}},
        };
        for (const QString& status : DialogStatus::canonicalOrder()) {
            all.push_back({status.toLower(), DialogStatus::displayLabel(status), {status}});
        }
        return all;
    }();
    return list;
}

const ConversationKanbanStatusFilterShortcut* ConversationKanbanStatusFilterShortcut::find(const QString& id)
{
    for (const auto& shortcut : options()) {
        if (shortcut.id == id) {
            return &shortcut;
        }
    }
    return nullptr;
}

double conversationStatusFilterShortcutSectionHeight(const QFont& chipFont)
{
    const QFontMetricsF metrics(chipFont);
    const double chipHeight = std::ceil(metrics.boundingRect(QStringLiteral("Completed")).height()) + 8;
    constexpr double rowLimit = 196;
    constexpr double spacing = 6;
    int rows = 1;
    double rowWidth = 0;
    for (const auto& shortcut : ConversationKanbanStatusFilterShortcut::options()) {
        const double chipWidth = metrics.horizontalAdvance(shortcut.label) + 16;
        // Chips 60, 80 and 70 wide: the second makes the row 60 + 6 + 80 = 146, the third would
        // make it 222, above 196, so it starts a second row. The rowWidth > 0 test keeps an
        // overlong chip from leaving an empty row before it.
        if (rowWidth > 0 && rowWidth + spacing + chipWidth > rowLimit) {
            ++rows;
            rowWidth = chipWidth;
        } else {
            rowWidth = rowWidth > 0 ? rowWidth + spacing + chipWidth : chipWidth;
        }
    }
    return 8 + rows * chipHeight + (rows - 1) * spacing + 8;
}

QRectF conversationKanbanStatusMenuRect(QSizeF window, QRectF anchor, double chipSectionHeight)
{
    const double height = chipSectionHeight + 5 * kMenuRowHeight + 2 * kMenuListInset;
    return placeAnchoredMenu({.limits = QRectF(QPointF(0, 0), window),
                              .anchor = anchor,
                              .size = QSizeF(kMenuWidth, height),
                              .alignment = MenuHorizontalAlignment::anchorRight});
}

QString conversationKanbanStatusFilterTooltip(const ConversationStatusFilter& filter)
{
    if (filter.areAllSelected()) {
        return QStringLiteral("Filter by task status");
    }
    return QStringLiteral("Filter by task status (") + filter.selectedStatuses().join(QStringLiteral(", "))
           + QLatin1Char(')');
}

ConversationKanbanPickerController::ConversationKanbanPickerController(bool focusFirstOnShortcut, QObject* parent)
    : QObject(parent), focusFirstOnShortcut_(focusFirstOnShortcut)
{
}

void ConversationKanbanPickerController::attach()
{
    attached_ = true;
    if (pendingOpen_) {
        // Cleared before the signal, so a slot that calls toggleMenu at once does not find the
        // request still waiting.
        pendingOpen_ = false;
        emit openRequested(focusFirstOnShortcut_);
    }
}

void ConversationKanbanPickerController::detach()
{
    attached_ = false;
}

void ConversationKanbanPickerController::toggleMenu()
{
    if (pendingOpen_) {
        pendingOpen_ = false;
        return;
    }
    if (!attached_) {
        pendingOpen_ = true;
        return;
    }
    // menuOpen_ stays true after this signal until setMenuOpen(false) arrives; a second press
    // before that asks to close again.
    if (menuOpen_) {
        emit closeRequested();
        return;
    }
    emit openRequested(focusFirstOnShortcut_);
}

void ConversationKanbanPickerController::setMenuOpen(bool open)
{
    if (menuOpen_ != open) {
        menuOpen_ = open;
        emit menuOpenChanged();
    }
}

}  // namespace corvane
