/*
 * Carries a request to open the theme or wallpaper menu from a controller to its row, and the
 * user's choice back to the theme or background image controller. A request goes straight into an
 * attached row, or into pending flags that the next attach() empties. The row holds it until it
 * has a window, is visible and has a size, then opens the menu through the event queue. At each
 * handover the giver clears its copy, so a request is not opened twice. The menus are coroutines
 * that may outlast their row, so they check a lifetime token before they touch it again.
 */
#include "presentation/screens/drawer/drawer_selectors.h"

#include "core/utils/detached_task.h"
#include "presentation/theme/app_theme_selection.h"
#include "presentation/widgets/background_image_dropdown_menu.h"
#include "presentation/widgets/workspace_menu_host.h"

#include <utility>

namespace corvane {

// --- the screen's handles ----------------------------------------------------

DrawerSelectorController::DrawerSelectorController(WorkspaceMenuHost* menus, QObject* parent)
    : QObject(parent), menus_(menus)
{
}

void DrawerSelectorController::openMenu()
{
    if (tile_) {
        pendingOpenRequest_ = false;
        pendingFocusFirstOption_ = false;
        // A row not laid out yet (the drawer only just opened) opens it once it is.
        tile_->replayOpenRequest(true);
        return;
    }
    pendingOpenRequest_ = true;
    pendingFocusFirstOption_ = true;
}

// A null tile is ignored and leaves a waiting request in place. A second row simply takes over
// from the first, which is why detach() compares before it clears.
void DrawerSelectorController::attach(DrawerSelectorTile* tile)
{
    if (!tile) {
        return;
    }
    tile_ = tile;
    if (pendingOpenRequest_) {
        // Both flags are cleared before the replay, or the next row to attach would open the menu
        // again.
        const bool focusFirst = std::exchange(pendingFocusFirstOption_, false);
        pendingOpenRequest_ = false;
        tile->replayOpenRequest(focusFirst);
    }
}

// unopenedRequest has three states: nullopt means nothing was waiting, false a request that
// focuses the current choice, true one that focuses the first entry. A row that passes true with
// no other row attached leaves both flags set.
void DrawerSelectorController::detach(DrawerSelectorTile* tile, std::optional<bool> unopenedRequest)
{
    // When a row is replaced, the new one may attach before the old one goes. The old one's late
    // call must then leave tile_ alone, and its request goes to the new row.
    if (tile && tile_ == tile) {
        tile_ = nullptr;
    }
    if (!unopenedRequest) {
        return;
    }
    if (tile_) {
        tile_->replayOpenRequest(*unopenedRequest);
        return;
    }
    pendingOpenRequest_ = true;
    pendingFocusFirstOption_ = *unopenedRequest;
}

DrawerThemeSelectorController::DrawerThemeSelectorController(AppThemeController& themes, WorkspaceMenuHost* menus,
                                                             QObject* parent)
    : DrawerSelectorController(menus, parent), themes_(themes)
{
}

DrawerBackgroundImageSelectorController::DrawerBackgroundImageSelectorController(AppBackgroundImageController& images,
                                                                                 WorkspaceMenuHost* menus,
                                                                                 QObject* parent)
    : DrawerSelectorController(menus, parent), images_(images)
{
}

// --- the rows' shared part ------------------------------------------------------

DrawerSelectorTile::DrawerSelectorTile(QQuickItem* parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

// Uses attachedTo_ and not selector(), because the derived part that implements selector() is
// already destroyed when this runs. The pointer is null if the controller went first.
DrawerSelectorTile::~DrawerSelectorTile()
{
    // Ended first, so a menu coroutine still waiting finds its token dead when it resumes.
    guard_.end();
    if (attachedTo_) {
        attachedTo_->detach(this, std::exchange(replayFocusFirstOption_, std::nullopt));
    }
}

void DrawerSelectorTile::setSlideOffset(double offset)
{
    // qFuzzyCompare is relative and does not work against zero, the offset of an open drawer.
    // Adding 1 to both sides gives it a scale: 0 and 1e-14 become 1 and 1.00000000000001, which
    // count as equal.
    if (qFuzzyCompare(slideOffset_ + 1, offset + 1)) {
        return;
    }
    slideOffset_ = offset;
    emit slideOffsetChanged();
}

// A controller set while QML was still building the row was passed over by switchController(), so
// it is attached here.
void DrawerSelectorTile::componentComplete()
{
    QQuickItem::componentComplete();
    if (DrawerSelectorController* controller = selector()) {
        attachedTo_ = controller;
        controller->attach(this);
    }
}

// Expects the subclass to have stored the new controller already. A request not yet opened goes
// back to the old controller and does not follow the row to the next one.
void DrawerSelectorTile::switchController(DrawerSelectorController* old, DrawerSelectorController* next)
{
    if (!isComponentComplete()) {
        return;
    }
    if (old) {
        old->detach(this, std::exchange(replayFocusFirstOption_, std::nullopt));
    }
    attachedTo_ = next;
    if (next) {
        next->attach(this);
    }
}

bool DrawerSelectorTile::isLaidOut() const
{
    return window() && isVisible() && width() > 0 && height() > 0;
}

// For example, a row now at x 1000 with a slideOffset of 240 gets an anchor at x 760.
QRectF DrawerSelectorTile::anchorRect() const
{
    return isLaidOut() ? mapRectToScene(boundingRect()).translated(-slideOffset_, 0) : QRectF();
}

void DrawerSelectorTile::showMenu(bool focusFirstOption)
{
    runDetached(showSelectorMenu(focusFirstOption), QStringLiteral("drawer selector menu"));
}

void DrawerSelectorTile::replayOpenRequest(bool focusFirstOption)
{
    replayFocusFirstOption_ = focusFirstOption;
    replayWhenLaidOut();
}

// Runs again on geometry, scene and visibility changes, so it must bear repeated calls.
// replayScheduled_ keeps a second call out of the queue while one layout pass resizes the row
// several times.
void DrawerSelectorTile::replayWhenLaidOut()
{
    if (!replayFocusFirstOption_ || replayScheduled_ || !isLaidOut()) {
        return;
    }
    // Laid out now; its place is final once this frame is done.
    replayScheduled_ = true;
    // With the row as context object, Qt drops the queued call if the row is destroyed first; the
    // destructor then hands the request back.
    QMetaObject::invokeMethod(
        this,
        [this] {
            replayScheduled_ = false;
            // Taken out of its place since (a row being replaced): the next
            // layout opens it, or the row hands it back when it goes.
            if (!isLaidOut()) {
                return;
            }
            // switchController() may have handed the request back since the call was queued, so it
            // can be empty here. Taking it out before opening stops a later layout change from
            // replaying it.
            if (const std::optional<bool> focusFirst = std::exchange(replayFocusFirstOption_, std::nullopt)) {
                showMenu(*focusFirst);
            }
        },
        Qt::QueuedConnection);
}

void DrawerSelectorTile::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    replayWhenLaidOut();
}

void DrawerSelectorTile::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // The window and the visibility are the parts of isLaidOut() that a geometry change does not
    // report.
    if (change == ItemSceneChange || change == ItemVisibleHasChanged) {
        replayWhenLaidOut();
    }
}

// --- the theme row -----------------------------------------------------------------

namespace {

// Without a controller the neon theme stands in, so QML can read the subtitle and swatches before
// one is set.
const CorvaneThemeDefinition& activeTheme(const DrawerThemeSelectorController* controller)
{
    return AppThemeCatalog::of(controller ? controller->themes().selectedThemeId() : AppThemeId::neon);
}

// The low container colour, else the surface (a scheme without one).
QColor containerOf(const AppThemeData& theme)
{
    const QColor low = theme.colorScheme.surfaceContainerLow;
    return low.isValid() ? low : theme.colorScheme.surface;
}

}  // namespace

DrawerThemeSelectorTile::DrawerThemeSelectorTile(QQuickItem* parent) : DrawerSelectorTile(parent) {}

// selectionChanged is emitted even if both controllers have the same theme selected, since the
// subtitle and swatches are read through the controller.
void DrawerThemeSelectorTile::setController(DrawerThemeSelectorController* controller)
{
    if (controller_ == controller) {
        return;
    }
    DrawerThemeSelectorController* old = controller_;
    controller_ = controller;
    disconnect(follow_);
    if (controller) {
        follow_ = connect(&controller->themes(), &AppThemeController::changed, this,
                          &DrawerThemeSelectorTile::selectionChanged);
    }
    switchController(old, controller);
    emit controllerChanged();
    emit selectionChanged();
}

void DrawerThemeSelectorTile::setMenuRow(QQmlComponent* row)
{
    if (menuRow_ != row) {
        menuRow_ = row;
        emit menuRowChanged();
    }
}

QString DrawerThemeSelectorTile::subtitle() const
{
    return activeTheme(controller_).displayName + QStringLiteral(" is active");
}

QColor DrawerThemeSelectorTile::swatchSurface() const { return activeTheme(controller_).themeData.colorScheme.surface; }
QColor DrawerThemeSelectorTile::swatchPrimary() const { return activeTheme(controller_).themeData.colorScheme.primary; }
QColor DrawerThemeSelectorTile::swatchContainer() const { return containerOf(activeTheme(controller_).themeData); }
QColor DrawerThemeSelectorTile::swatchOutline() const { return activeTheme(controller_).themeData.colorScheme.outline; }

QCoro::Task<> DrawerThemeSelectorTile::showSelectorMenu(bool focusFirstOption)
{
    const QRectF anchor = anchorRect();
    DrawerThemeSelectorController* controller = controller_;
    if (anchor.isEmpty() || !controller || !controller->menus()) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    AppThemeController* themes = &controller->themes();
    const AppThemeId active = themes->selectedThemeId();
    const QList<CorvaneThemeDefinition>& all = AppThemeCatalog::all();
    // A keyboard request starts on the first theme, a tap on the active one. front() needs a
    // catalogue with at least one theme.
    const AppThemeId focus = focusFirstOption ? all.front().id : active;
    QList<AnchoredDropdownMenuEntry> entries;
    for (const CorvaneThemeDefinition& theme : all) {
        // The slug is the entry's value and is matched back to a theme after the wait, so
        // appThemeIdName() must give each theme its own name.
        const QString slug = appThemeIdName(theme.id);
        const material::ColorScheme& scheme = theme.themeData.colorScheme;
        entries.append({.value = slug,
                        .label = theme.displayName,
                        .key = QStringLiteral("drawerThemeMenuItem-") + slug,
                        .data = {{QStringLiteral("name"), theme.displayName},
                                 {QStringLiteral("selected"), theme.id == active},
                                 {QStringLiteral("surface"), scheme.surface},
                                 {QStringLiteral("primary"), scheme.primary},
                                 {QStringLiteral("container"), containerOf(theme.themeData)},
                                 {QStringLiteral("outline"), scheme.outline}}});
    }
    AnchoredDropdownMenuOptions options;
    options.menuKey = kMenuKey;
    options.menuWidth = kMenuWidth;
    options.itemHeight = kItemHeight;
    options.rowDelegate = menuRow_;
    const std::optional<QVariant> choice = co_await showAnchoredDropdownMenu(
        controller->menus(), anchor, kBarrierLabel, appThemeIdName(focus), entries, options);
    // Must stay ahead of forceActiveFocus(), which would otherwise run on a row destroyed while
    // the menu was open.
    if (!alive) {
        co_return;
    }
    // The keyboard goes back to the row the menu came from.
    forceActiveFocus(Qt::PopupFocusReason);
    if (!choice) {
        co_return;
    }
    for (const CorvaneThemeDefinition& theme : all) {
        if (appThemeIdName(theme.id) == choice->toString()) {
            // The active theme is passed on too: it stops following the system.
            themes->selectTheme(theme.id);
        }
    }
}

// --- the wallpaper row ---------------------------------------------------------------

DrawerBackgroundImageSelectorTile::DrawerBackgroundImageSelectorTile(QQuickItem* parent) : DrawerSelectorTile(parent)
{
}

void DrawerBackgroundImageSelectorTile::setController(DrawerBackgroundImageSelectorController* controller)
{
    if (controller_ == controller) {
        return;
    }
    DrawerBackgroundImageSelectorController* old = controller_;
    controller_ = controller;
    disconnect(follow_);
    if (controller) {
        follow_ = connect(&controller->images(), &AppBackgroundImageController::changed, this,
                          &DrawerBackgroundImageSelectorTile::selectionChanged);
    }
    switchController(old, controller);
    emit controllerChanged();
    emit selectionChanged();
}

void DrawerBackgroundImageSelectorTile::setMenuContent(QQmlComponent* content)
{
    if (menuContent_ != content) {
        menuContent_ = content;
        emit menuContentChanged();
    }
}

// False both without a controller and without a selected wallpaper, so the functions below may
// dereference the two once it returns true.
bool DrawerBackgroundImageSelectorTile::hasImage() const
{
    return controller_ && controller_->images().selectedImageId().has_value();
}

QString DrawerBackgroundImageSelectorTile::subtitle() const
{
    if (!hasImage()) {
        return QStringLiteral("No background image is active");
    }
    return AppBackgroundImageCatalog::of(*controller_->images().selectedImageId()).title + QStringLiteral(" is active");
}

QString DrawerBackgroundImageSelectorTile::thumbnailSource() const
{
    return hasImage() ? BackgroundImageMenuRequest::thumbnailSource(*controller_->images().selectedImageId()) : QString();
}

QCoro::Task<> DrawerBackgroundImageSelectorTile::showSelectorMenu(bool focusFirstOption)
{
    const QRectF anchor = anchorRect();
    DrawerBackgroundImageSelectorController* controller = controller_;
    if (anchor.isEmpty() || !controller || !controller->menus() || !menuContent_) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    // Held apart from controller_, which may be switched while the menu is open: the choice goes
    // to the controller the menu was opened for.
    AppBackgroundImageController* images = &controller->images();
    const std::optional<AppBackgroundImageMenuSelection> selection = co_await showBackgroundImageDropdownMenu(
        controller->menus(), anchor, focusFirstOption, images->selectedImageId(), menuContent_);
    if (!alive) {
        co_return;
    }
    forceActiveFocus(Qt::PopupFocusReason);
    if (selection) {
        images->selectImage(selection->imageId);
    }
}

}  // namespace corvane
