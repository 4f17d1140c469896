/*
 * Offers status filtering from a menu with quick-choice chips: it defines the chips, measures
 * their layout, runs the open menu and provides the item that opens it. A toggle reaches the
 * picker through its controller; the picker hands a request to the menu host and waits in a
 * coroutine until the menu ends. The request edits its own selection, and each change comes back
 * through a callback as statusFilterChosen, while the picker's own filter changes only through
 * setSelectedStatuses. A toggle made before a picker is attached is held by the controller, then
 * replayed once the picker has a window, is visible and has a size.
 */
#include "presentation/screens/sidebar/conversation_status_filter_picker.h"

#include "core/dialog_status.h"
#include "core/utils/detached_task.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/match_highlight.h"
#include "presentation/widgets/menu_placement.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <cmath>
#include <utility>

namespace corvane {

namespace {

// The chips sit 12 px from the card's sides, 8 px above and below, 6 px apart.
constexpr double kChipInsetX = 12;
constexpr double kChipInsetY = 8;
constexpr double kChipGap = 6;
constexpr double kChipPaddingX = 8;
constexpr double kChipPaddingY = 4;

const QUrl kMenuView(QStringLiteral("qrc:/qt/qml/Corvane/App/presentation/screens/sidebar/ConversationStatusFilterMenu.qml"));

TextStyle withWeight(TextStyle style, int weight)
{
    style.fontWeight = weight;
    return style;
}

}  // namespace

// --- quick choices ----------------------------------------------------------

ConversationStatusFilterShortcut ConversationStatusFilterShortcut::forStatus(const QString& status)
{
    return {status.toLower(), DialogStatus::displayLabel(status), {status}};
}

// Built on the first call and shared afterwards. The order matters: chip widths are measured in
// this order and matched back by index.
const QList<ConversationStatusFilterShortcut>& ConversationStatusFilterShortcut::options()
{
    static const QList<ConversationStatusFilterShortcut> list = [] {
        const QStringList& all = DialogStatus::canonicalOrder();
        // The groups go by position in the canonical order: the first three statuses are in
        // progress, the next two completed. The order must therefore hold at least five entries,
        // and rearranging it changes what these two chips select.
        QList<ConversationStatusFilterShortcut> made{
            {QStringLiteral("all"), QStringLiteral("All"), all},
            {QStringLiteral("in-progress"), QStringLiteral("In progress"),
             {all[0], all[1], all[2]}},
            {QStringLiteral("completed"), QStringLiteral("Completed"), {all[3], all[4]}},
        };
        for (const QString& status : all) {
            made.append(forStatus(status));
        }
        return made;
    }();
    return list;
}

ConversationStatusFilter ConversationStatusFilterShortcut::apply(const ConversationStatusFilter& filter) const
{
    return filter.replaceSelection(statuses);
}

bool ConversationStatusFilterShortcut::isActive(const ConversationStatusFilter& filter) const
{
    return filter.selectsExactly(statuses);
}

QString conversationStatusFilterTooltip(const ConversationStatusFilter& filter)
{
    static const QString base = QStringLiteral("Filter by task status");
    if (filter == ConversationStatusFilter::all()) {
        return base;
    }
    return base + QStringLiteral(" (") + filter.selectedStatuses().join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Chips fill a run from the left until the next one no longer fits. With 200 px available and
// chips of 100, 80 and 90, the first run reaches 100 + 6 + 80 = 186; adding 90 would make 282, so
// a second run starts at 90. With a line height of 14 each chip is 14 + 8 = 22 high, and the
// section is 16 + 2 * 22 + 6 = 66.
StatusFilterShortcutLayout layOutStatusFilterShortcuts(const TextStyle& chipStyle, double textScale)
{
    StatusFilterShortcutLayout layout;
    const TextStyle style = withWeight(chipStyle, 600);
    const double lineHeight = std::ceil(TextMeasurement::height(style, QStringLiteral("Completed"), textScale, 1));
    layout.chipHeight = lineHeight + 2 * kChipPaddingY;
    const double available = kMenuWidth - 2 * kChipInsetX;
    double runWidth = 0;
    for (const ConversationStatusFilterShortcut& shortcut : ConversationStatusFilterShortcut::options()) {
        const double chip = TextMeasurement::width(style, shortcut.label, textScale) + 2 * kChipPaddingX;
        layout.chipWidths.append(chip);
        // The first chip opens a run whatever its width, and a chip wider than the available space
        // gets a run of its own.
        if (layout.runs == 0 || runWidth + kChipGap + chip > available) {
            ++layout.runs;
            runWidth = chip;
        } else {
            runWidth += kChipGap + chip;
        }
    }
    layout.sectionHeight =
        2 * kChipInsetY + layout.runs * layout.chipHeight + std::max(layout.runs - 1, 0) * kChipGap;
    return layout;
}

// --- the screen's handle ----------------------------------------------------

void ConversationStatusFilterPickerController::toggleMenu()
{
    // Without a picker, calls alternate between storing a request and cancelling it. This is
    // tested before picker_ because only attach or a second toggle clears the flag.
    if (pendingOpenRequest_) {
        // Asked twice before any picker existed: the waiting request is cancelled.
        pendingOpenRequest_ = false;
        pendingFocusFirstOption_ = false;
        return;
    }
    if (!picker_) {
        pendingOpenRequest_ = true;
        pendingFocusFirstOption_ = true;
        return;
    }
    if (picker_->menuOpen()) {
        picker_->dismissFilterMenu();
        return;
    }
    pendingFocusFirstOption_ = false;
    picker_->showMenu(true);
}

void ConversationStatusFilterPickerController::attach(ConversationStatusFilterPicker* picker)
{
    if (!picker) {
        return;
    }
    picker_ = picker;
    if (pendingOpenRequest_) {
        // The flags are copied and cleared before the replay, so a stored request is handed on
        // only once.
        const bool focusFirst = pendingFocusFirstOption_;
        pendingOpenRequest_ = false;
        pendingFocusFirstOption_ = false;
        picker->replayOpenRequest(focusFirst);
    }
}

// Only the current picker can detach itself. When a new picker attaches before the old one goes,
// the old one's late call leaves the new one in place.
void ConversationStatusFilterPickerController::detach(ConversationStatusFilterPicker* picker)
{
    if (picker && picker_ == picker) {
        picker_ = nullptr;
    }
}

// --- the open menu -----------------------------------------------------------

StatusFilterMenuRequest::StatusFilterMenuRequest(Options options)
    : AnchoredDropdownRequest(options.anchor, kBarrierLabel, options.content, kMenuKey, kMenuWidth, 0),
      anchor_(options.anchor),
      selected_(std::move(options.filter)),
      chipFont_(fontForTextStyle(withWeight(options.chipStyle, 600))),
      layout_(layOutStatusFilterShortcuts(options.chipStyle)),
      focusFirstOption_(options.focusFirstOption),
      onChanged_(std::move(options.onChanged))
{
}

// The active chip is drawn bolder, but the width reported for it stays the one measured at weight
// 600, so choosing a chip does not alter the layout.
QFont StatusFilterMenuRequest::activeChipFont() const
{
    QFont font = chipFont_;
    font.setWeight(QFont::Bold);
    return font;
}

QVariantList StatusFilterMenuRequest::shortcuts() const
{
    QVariantList list;
    const auto& options = ConversationStatusFilterShortcut::options();
    for (qsizetype i = 0; i < options.size(); ++i) {
        list.append(QVariantMap{
            {QStringLiteral("id"), options[i].id},
            {QStringLiteral("label"), options[i].label},
            {QStringLiteral("width"), layout_.chipWidths.value(i)},
            {QStringLiteral("active"), options[i].isActive(selected_)},
        });
    }
    return list;
}

QStringList StatusFilterMenuRequest::statuses() const
{
    return DialogStatus::canonicalOrder();
}

QRectF StatusFilterMenuRequest::cardRect(double windowWidth, double windowHeight) const
{
    return statusFilterMenuRect(QSizeF(windowWidth, windowHeight), anchor_, layout_.sectionHeight);
}

void StatusFilterMenuRequest::toggleStatus(const QString& status)
{
    updateFilter(selected_.toggle(status));
}

// Unlike toggleStatus, a quick choice also ends the menu. A chip that is already active changes
// nothing in updateFilter, yet still reaches choose; an unknown id does nothing.
void StatusFilterMenuRequest::applyShortcut(const QString& shortcutId)
{
    for (const ConversationStatusFilterShortcut& shortcut : ConversationStatusFilterShortcut::options()) {
        if (shortcut.id == shortcutId) {
            updateFilter(shortcut.apply(selected_));
            // The change callback may have closed the menu already.
            if (!isFinished()) {
                choose(shortcut.id);
            }
            return;
        }
    }
}

bool StatusFilterMenuRequest::isCloseKey(int key, int modifiers) const
{
    if (key == Qt::Key_Escape) {
        return true;
    }
    // The keypad flag is dropped so that the keypad's 1 counts too. The rest must match exactly:
    // Ctrl+1 closes, Ctrl+Shift+1 does not.
    const int held = modifiers & ~int(Qt::KeypadModifier);
    return key == Qt::Key_1 && (held == int(Qt::ControlModifier) || held == int(Qt::MetaModifier));
}

void StatusFilterMenuRequest::updateFilter(const ConversationStatusFilter& filter)
{
    if (filter == selected_ || isFinished()) {
        return;
    }
    // The new selection is stored before anyone is told, so listeners read the current value. The
    // callback comes last because it may end the menu.
    selected_ = filter;
    emit selectionChanged();
    if (onChanged_) {
        onChanged_(selected_);
    }
}

// --- the picker ---------------------------------------------------------------

ConversationStatusFilterPicker::ConversationStatusFilterPicker(QQuickItem* parent) : QQuickItem(parent) {}

ConversationStatusFilterPicker::~ConversationStatusFilterPicker()
{
    // Ending the guard first makes the waiting coroutine see its token as dead if the dismissal
    // below resumes it, so it leaves this picker's members alone.
    guard_.end();
    if (controller_) {
        controller_->detach(this);
    }
    // The menu's view is made from this picker's component: it goes first.
    if (openRequest_) {
        openRequest_->dismiss();
    }
}

void ConversationStatusFilterPicker::setController(ConversationStatusFilterPickerController* controller)
{
    if (controller_ == controller) {
        return;
    }
    if (controller_) {
        controller_->detach(this);
    }
    controller_ = controller;
    // Before the component is complete the attachment is left to componentComplete, so a stored
    // open request is not replayed into a half-built item.
    if (controller_ && isComponentComplete()) {
        controller_->attach(this);
    }
    emit controllerChanged();
}

void ConversationStatusFilterPicker::setMenus(WorkspaceMenuHost* menus)
{
    if (menus_ != menus) {
        menus_ = menus;
        emit menusChanged();
    }
}

void ConversationStatusFilterPicker::setTheme(AppThemeState* theme)
{
    if (theme_ != theme) {
        theme_ = theme;
        emit themeChanged();
    }
}

void ConversationStatusFilterPicker::setSelectedStatuses(const QStringList& statuses)
{
    const ConversationStatusFilter filter = ConversationStatusFilter::selected(statuses);
    if (filter != filter_) {
        filter_ = filter;
        emit filterChanged();
    }
}

QStringList ConversationStatusFilterPicker::allStatuses() const
{
    return DialogStatus::canonicalOrder();
}

void ConversationStatusFilterPicker::componentComplete()
{
    QQuickItem::componentComplete();
    if (controller_) {
        controller_->attach(this);
    }
}

bool ConversationStatusFilterPicker::isLaidOut() const
{
    return window() && isVisible() && width() > 0 && height() > 0;
}

QRectF ConversationStatusFilterPicker::anchorRect() const
{
    return isLaidOut() ? mapRectToScene(boundingRect()) : QRectF();
}

void ConversationStatusFilterPicker::replayOpenRequest(bool focusFirstOption)
{
    replayFocusFirstOption_ = focusFirstOption;
    replayWhenLaidOut();
}

void ConversationStatusFilterPicker::replayWhenLaidOut()
{
    // The optional is tested for presence, not for its value: a stored false is still a request.
    // The scheduled flag keeps several geometry or visibility changes in one frame from queuing
    // more than one call.
    if (!replayFocusFirstOption_ || replayScheduled_ || !isLaidOut()) {
        return;
    }
    // Laid out now; its place in the window is final once this frame is done.
    replayScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            replayScheduled_ = false;
            // Taking the value out empties the optional, so later layout changes do not open the
            // menu again.
            if (const std::optional<bool> focusFirst = std::exchange(replayFocusFirstOption_, std::nullopt)) {
                showMenu(*focusFirst);
            }
        },
        Qt::QueuedConnection);
}

void ConversationStatusFilterPicker::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    replayWhenLaidOut();
}

void ConversationStatusFilterPicker::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged) {
        replayWhenLaidOut();
    }
}

// Made on first use and kept as this picker's child. Without an engine it returns null and stores
// nothing, so a later call tries again.
QQmlComponent* ConversationStatusFilterPicker::menuComponent()
{
    if (!component_) {
        QQmlEngine* engine = qmlEngine(this);
        if (!engine) {
            return nullptr;
        }
        component_ = new QQmlComponent(engine, kMenuView, this);
    }
    return component_;
}

void ConversationStatusFilterPicker::setMenuOpen(bool open)
{
    if (menuOpen_ != open) {
        menuOpen_ = open;
        emit menuOpenChanged();
    }
}

void ConversationStatusFilterPicker::showMenu(bool focusFirstOption)
{
    runDetached(showFilterMenu(focusFirstOption), QStringLiteral("status filter menu"));
}

QCoro::Task<> ConversationStatusFilterPicker::showFilterMenu(bool focusFirstOption)
{
    const QRectF anchor = anchorRect();
    QQmlComponent* content = menuComponent();
    WorkspaceMenuHost* menus = menus_;
    // An anchor is empty when the picker is not laid out. The menuOpen_ test stops a second menu
    // while the first is still awaited.
    if (anchor.isEmpty() || !content || !menus || menuOpen_) {
        co_return;
    }
    // The picker may be destroyed while the menu is open, so the callback and the code after the
    // await check this token before touching any member.
    const LifetimeToken alive = guard_.token();
    setMenuOpen(true);
    StatusFilterMenuRequest::ChangeCallback changed = [this, alive](const ConversationStatusFilter& filter) {
        if (alive) {
            emit statusFilterChosen(filter.selectedStatuses());
        }
    };
    auto request = std::make_unique<StatusFilterMenuRequest>(StatusFilterMenuRequest::Options{
        .anchor = anchor,
        .filter = filter_,
        .chipStyle = theme_ ? theme_->theme().textTheme.labelSmall : TextTheme::standard().labelSmall,
        .focusFirstOption = focusFirstOption,
        .content = content,
        .onChanged = std::move(changed),
    });
    // The pointer is taken before ownership moves to the host; it serves only to dismiss the menu
    // and is cleared when the wait ends.
    openRequest_ = request.get();
    co_await WorkspaceMenuHost::open(menus, std::move(request));
    if (alive) {
        openRequest_ = nullptr;
        setMenuOpen(false);
    }
}

// This only asks the request to end; showFilterMenu resets menuOpen_ when its wait returns.
void ConversationStatusFilterPicker::dismissFilterMenu()
{
    if (menuOpen_ && openRequest_) {
        openRequest_->dismiss();
    }
}

}  // namespace corvane
