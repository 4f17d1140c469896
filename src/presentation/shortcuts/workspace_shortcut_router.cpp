/*
 * Passes key events from the window, the composer and the scope to the shortcut table in force,
 * and rebuilds the guide's rows as it opens or the table changes. Scope and composer register
 * themselves through setRouter, after which the router filters the scope's window and the
 * composer's own filter offers presses to the override table. Each stage checks isRouteCurrent
 * before running a binding, and isEarlyChord splits the chords between stages. kanbanShown_
 * selects the table, the guide title and the guide rows together.
 */
#include "presentation/shortcuts/workspace_shortcut_router.h"

#include "core/utils/app_logger.h"
#include "presentation/shortcuts/workspace_shortcut_guide.h"

#include <exception>

namespace corvane {

namespace {

// A modal popup (a dialog, the drawer) open in the window: the workspace
// is not the current route while one stands above it.
bool hasModalPopupAbove(QQuickWindow* window)
{
    // The overlay is a child of the content item and holds the popups' visual items; the QObject
    // parent of such an item is the popup that carries `modal`. Matching by class name needs no
    // private Qt header, but a renamed class would make this answer false.
    for (QQuickItem* layer : window->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay")) continue;
        for (QQuickItem* popupItem : layer->childItems()) {
            if (!popupItem->isVisible()) continue;
            const QObject* popup = popupItem->parent();
            if (popup && popup->inherits("QQuickPopup") && popup->property("modal").toBool()) return true;
        }
    }
    return false;
}

// Key handlers must never let an exception escape into the event loop.
KeyEventResult guarded(const char* stage, const std::function<KeyEventResult()>& run)
{
    try {
        return run();
    } catch (const std::exception& error) {
        AppLogger::instance().error(QStringLiteral("A keyboard shortcut failed (%1)").arg(QLatin1String(stage)),
                                    QStringLiteral("shortcuts"), QString::fromUtf8(error.what()));
    }
    // A failed shortcut counts as handled: its action may have half run, and answering ignored
    // would offer the event to a later stage that could run it again.
    return KeyEventResult::handled;
}

}  // namespace

WorkspaceShortcutRouter::WorkspaceShortcutRouter(Clock& clock, TimerFactory& timers, QObject* parent)
    : QObject(parent), guide_(clock), focusTimer_(timers.createTimer(true))
{
    connect(&guide_, &ControlShortcutsOverlayController::valueChanged, this, &WorkspaceShortcutRouter::rebuildGuide);
    connect(focusTimer_.get(), &AppTimer::timeout, this, [this] {
        // Tested at timeout, since the scope can be destroyed or leave its window after the
        // request.
        if (scope_ && scope_->window()) scope_->forceActiveFocus(Qt::OtherFocusReason);
    });
}

WorkspaceShortcutRouter::~WorkspaceShortcutRouter()
{
    if (window_) window_->removeEventFilter(this);
    disconnect(composerFocus_);
}

void WorkspaceShortcutRouter::setMainCallbacks(const MainViewShortcutCallbacks& callbacks)
{
    main_ = buildMainViewShortcutBindings(callbacks);
    composerOverride_ = buildComposerOverrideShortcutBindings(callbacks);
}

void WorkspaceShortcutRouter::setKanbanCallbacks(const KanbanViewShortcutCallbacks& callbacks)
{
    kanban_ = buildKanbanViewShortcutBindings(callbacks);
}

void WorkspaceShortcutRouter::setKanbanShown(bool shown)
{
    if (kanbanShown_ == shown) return;
    kanbanShown_ = shown;
    emit kanbanShownChanged();
    // Needed even while the guide is hidden, because guideTitle has guideChanged as its notifier.
    rebuildGuide();
}

void WorkspaceShortcutRouter::setRouteCurrent(bool current)
{
    if (routeCurrent_ == current) return;
    routeCurrent_ = current;
    emit routeCurrentChanged();
}

void WorkspaceShortcutRouter::setQuickSearchVisible(bool visible)
{
    if (quickSearchVisible_ == visible) return;
    quickSearchVisible_ = visible;
    emit quickSearchVisibleChanged();
}

QString WorkspaceShortcutRouter::guideTitle() const
{
    return kanbanShown_ ? QStringLiteral("Kanban shortcuts") : QStringLiteral("Main view shortcuts");
}

void WorkspaceShortcutRouter::rebuildGuide()
{
    // Built when the guide shows, so enabled flags are those of that moment.
    QVariantList sections;
    if (guide_.value()) {
        for (const WorkspaceShortcutGuideSection& section :
             buildShortcutGuideSections(activeBindings(), currentShortcutPlatform())) {
            sections.append(QVariant::fromValue(section));
        }
    }
    guideSections_ = sections;
    emit guideChanged();
}

bool WorkspaceShortcutRouter::composerHasFocus() const { return composer_ && composer_->hasActiveFocus(); }

void WorkspaceShortcutRouter::setComposerItem(QQuickItem* item)
{
    if (composer_ == item) return;
    // Without this the former composer would go on reporting focus changes for the new one.
    disconnect(composerFocus_);
    composer_ = item;
    if (item) {
        composerFocus_ = connect(item, &QQuickItem::activeFocusChanged, this,
                                 &WorkspaceShortcutRouter::composerFocusChanged);
    }
    emit composerFocusChanged();
}

void WorkspaceShortcutRouter::attachScope(WorkspaceShortcutScope* scope)
{
    scope_ = scope;
    watchWindow(scope ? scope->window() : nullptr);
}

void WorkspaceShortcutRouter::detachScope(WorkspaceShortcutScope* scope)
{
    // Only the scope now attached may detach: if B attached before A was destroyed, A's late call
    // leaves B and its window filter in place.
    if (scope_ != scope) return;
    scope_ = nullptr;
    watchWindow(nullptr);
}

void WorkspaceShortcutRouter::watchWindow(QQuickWindow* window)
{
    if (window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
    // A key held in the former window will not be seen released here, so the guide starts over. An
    // unchanged window returned above and keeps its state.
    guide_.reset();
}

bool WorkspaceShortcutRouter::isRouteCurrent() const
{
    // The order matters: the popup scan dereferences the scope's window, which the earlier tests
    // have shown to exist.
    return routeCurrent_ && scope_ && scope_->window() && scope_->isVisible() &&
           !hasModalPopupAbove(scope_->window());
}

bool WorkspaceShortcutRouter::scopeHasFocus() const { return scope_ && scope_->hasActiveFocus(); }

bool WorkspaceShortcutRouter::isScreenActive() const { return isRouteCurrent() && scopeHasFocus(); }

KeyEventResult WorkspaceShortcutRouter::handleEarlyKeyEvent(const QKeyEvent& event)
{
    const bool current = isRouteCurrent();
    // Fed before the early returns, so the controller also gets releases and events that arrive
    // while the route is covered.
    guide_.handleKeyEvent(event, current);
    if (!current) return KeyEventResult::ignored;
    if (scopeHasFocus()) {
        // With focus inside, Meta+K runs the active table here, while Control+K returns ignored
        // and travels on to the focused item.
        return isEarlyChord(event) ? handleWorkspaceShortcutEvent(event) : KeyEventResult::ignored;
    }
    const QQuickItem* focus = scope_->window()->activeFocusItem();
    const bool drifted = !focus || focus == scope_->window()->contentItem() || focus->isAncestorOf(scope_);
    // Focus elsewhere on the route (a drawer, another panel) keeps its keys.
    if (!drifted) return KeyEventResult::ignored;
    return handleWorkspaceShortcutEvent(event);
}

bool WorkspaceShortcutRouter::isEarlyChord(const QKeyEvent& event) const
{
    // On X11 and Wayland a text field types the letter of a Super chord (Qt
    // treats only Control as a command modifier there), and takes Control+Alt
    // (+Shift) with an arrow as its own word move: with focus in the
    // workspace these chords are dispatched by the early hook, before the
    // focused field, and by no later stage. No text field types with both
    // Control and Alt on these systems (AltGr is a key of its own there).
    if (event.type() != QEvent::KeyPress || !scopeHasFocus()) return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Control+Alt+Right and Meta+1 qualify; Control+Right and Control+Shift+K do not. Shift makes
    // no difference.
    return modifiers.testFlag(Qt::MetaModifier) ||
           (modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::AltModifier));
}

KeyEventResult WorkspaceShortcutRouter::handleScopeKeyEvent(const QKeyEvent& event)
{
    // An early chord without a binding has already been tried by the window filter, so it is not
    // tried again here.
    if (!isScreenActive() || isEarlyChord(event)) return KeyEventResult::ignored;
    return handleWorkspaceShortcutEvent(event);
}

KeyEventResult WorkspaceShortcutRouter::handleComposerKeyEvent(const QKeyEvent& event)
{
    // Asks for a current route but not for scope focus, since the call comes from the composer's
    // own event filter.
    if (!isRouteCurrent() || isEarlyChord(event)) return KeyEventResult::ignored;
    return handleWorkspaceShortcutBindings(event, composerOverride_);
}

KeyEventResult WorkspaceShortcutRouter::handleSearchFieldKeyEvent(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers primary = event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    // Shift is not looked at, so Control+Shift+K passes too. The kanban table binds neither
    // letter, so on the board the press comes back ignored.
    if (primary == Qt::NoModifier || (event.key() != Qt::Key_K && event.key() != Qt::Key_U)) {
        return KeyEventResult::ignored;
    }
    return handleScopeKeyEvent(event);
}

KeyEventResult WorkspaceShortcutRouter::handleWorkspaceShortcutEvent(const QKeyEvent& event)
{
    if (handleWorkspaceShortcutBindings(event, activeBindings()) == KeyEventResult::handled) {
        return KeyEventResult::handled;
    }
    // Reached only when the table left the event alone. The signal is just a request:
    // quickSearchVisible_ stays true until setQuickSearchVisible(false) is called.
    if (event.type() == QEvent::KeyPress && !kanbanShown_ && quickSearchVisible_ && event.key() == Qt::Key_Escape) {
        emit quickSearchCloseRequested();
        return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
}

// Focus moves in the timeout handler and not in this call, so a caller still closing a view can
// finish first.
void WorkspaceShortcutRouter::restoreMainShortcutFocus() { focusTimer_->start(0); }

bool WorkspaceShortcutRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Returning true stops the event before Qt Quick delivers it to the focused item.
        return guarded("early", [&] { return handleEarlyKeyEvent(key); }) == KeyEventResult::handled;
    }
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
        // The release of a held key goes to whichever window is active now.
        guide_.reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

WorkspaceShortcutScope::WorkspaceShortcutScope(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
}

WorkspaceShortcutScope::~WorkspaceShortcutScope()
{
    if (router_) router_->detachScope(this);
}

void WorkspaceShortcutScope::setRouter(WorkspaceShortcutRouter* router)
{
    if (router_ == router) return;
    if (router_) router_->detachScope(this);
    router_ = router;
    if (router_) router_->attachScope(this);
    emit routerChanged();
}

void WorkspaceShortcutScope::keyPressEvent(QKeyEvent* event)
{
    const bool handled =
        router_ && guarded("scope", [&] { return router_->handleScopeKeyEvent(*event); }) == KeyEventResult::handled;
    // Key events arrive accepted, so an unhandled one must be marked ignored for Qt to pass it on
    // to the parent item.
    event->setAccepted(handled);
}

void WorkspaceShortcutScope::componentComplete()
{
    // The base call comes first, because isComponentComplete() is still false before it and
    // takeFirstFocus would give up.
    QQuickItem::componentComplete();
    takeFirstFocus();
}

void WorkspaceShortcutScope::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    // data.window is null when the item leaves its scene, which removes the filter. The scope()
    // test keeps a replaced scope from moving the router to its own window.
    if (change == ItemSceneChange && router_ && router_->scope() == this) router_->watchWindow(data.window);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged) takeFirstFocus();
}

void WorkspaceShortcutScope::takeFirstFocus()
{
    // Completion, window and visibility can come in any order, so each change tries again. The
    // flag is set on the first success, so hiding and showing the workspace later does not pull
    // focus away.
    if (focusedOnce_ || !isComponentComplete() || !window() || !isVisible()) return;
    focusedOnce_ = true;
    forceActiveFocus(Qt::OtherFocusReason);
}

WorkspaceComposerShortcutsAttached::WorkspaceComposerShortcutsAttached(QObject* attachee)
    : QObject(attachee), item_(qobject_cast<QQuickItem*>(attachee))
{
    // When the attachee is not a QQuickItem, item_ is null and no filter is installed, so the
    // override table is not offered any keys from it.
    if (item_) item_->installEventFilter(this);
}

WorkspaceComposerShortcutsAttached::~WorkspaceComposerShortcutsAttached()
{
    if (router_) router_->setComposerItem(nullptr);
}

void WorkspaceComposerShortcutsAttached::setRouter(WorkspaceShortcutRouter* router)
{
    if (router_ == router) return;
    if (router_) router_->setComposerItem(nullptr);
    router_ = router;
    if (router_) router_->setComposerItem(item_);
    emit routerChanged();
}

bool WorkspaceComposerShortcutsAttached::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == item_ && router_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (guarded("composer", [&] { return router_->handleComposerKeyEvent(*key); }) == KeyEventResult::handled) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane
