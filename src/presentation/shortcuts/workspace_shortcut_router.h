// Decides which key events reach which shortcut table of the workspace, and
// feeds the shortcut guide.
//
// Order in which a key press is seen:
//   1. The early hook: an event filter on the workspace's window, before any
//      focused item. It always feeds the guide controller; it runs the
//      active table itself when focus has drifted out of the workspace (no
//      focus, or focus on the window's root or an ancestor of the scope),
//      and for chords with Meta, or Control and Alt, held while focus is
//      inside the workspace (a text field would otherwise type the letter of
//      the first and take the arrows of the second as word moves on Linux);
//      those skip the later stages, so no table sees an event twice.
//   2. The focused item and its ancestors. An item marked with
//      `WorkspaceComposerShortcuts.router` (the composer input) runs the
//      composer-override table before its own editing keys.
//   3. `WorkspaceShortcutScope`, the focus scope around the workspace, runs
//      the active table (the kanban table while `kanbanShown`, else the main
//      table) for events that bubbled up to it; Escape then closes the quick
//      search while it is visible in the main view.
// Nothing fires while the route is not current: `routeCurrent` false (another
// page covers the workspace), the scope unmounted or hidden, or a modal popup
// (dialog, drawer) open in the window; the guide then resets.
//
// Wiring, for the workspace screen:
//   router.setMainCallbacks({...});     // builds the main and composer tables
//   router.setKanbanCallbacks({...});   // builds the kanban table
//   connect(&router, &WorkspaceShortcutRouter::quickSearchCloseRequested, ...);
//   router.setQuickSearchVisible(...), router.setKanbanShown(...),
//   router.setRouteCurrent(...) as the screen changes;
//   router.restoreMainShortcutFocus() after the board opens or closes, etc.
// QML: WorkspaceShortcutScope { router: screen.shortcuts; ...content...;
//        WorkspaceShortcutsOverlay { anchors.fill: parent; theme: ...;
//          controller: router.guide; sections: router.guideSections;
//          title: router.guideTitle } }
//      TextArea { WorkspaceComposerShortcuts.router: screen.shortcuts }
#pragma once

#include "core/utils/clock.h"
#include "presentation/shortcuts/control_shortcuts_overlay_controller.h"
#include "presentation/shortcuts/workspace_shortcut_tables.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <memory>

namespace corvane {

class WorkspaceShortcutScope;

class WorkspaceShortcutRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace screen")
    Q_PROPERTY(bool kanbanShown READ kanbanShown WRITE setKanbanShown NOTIFY kanbanShownChanged)
    Q_PROPERTY(bool routeCurrent READ routeCurrentFlag WRITE setRouteCurrent NOTIFY routeCurrentChanged)
    Q_PROPERTY(bool quickSearchVisible READ quickSearchVisible WRITE setQuickSearchVisible NOTIFY
                   quickSearchVisibleChanged)
    Q_PROPERTY(corvane::ControlShortcutsOverlayController* guide READ guide CONSTANT)
    Q_PROPERTY(QVariantList guideSections READ guideSections NOTIFY guideChanged)
    Q_PROPERTY(QString guideTitle READ guideTitle NOTIFY guideChanged)
    Q_PROPERTY(bool composerHasFocus READ composerHasFocus NOTIFY composerFocusChanged)

public:
    explicit WorkspaceShortcutRouter(Clock& clock = Clock::system(), TimerFactory& timers = TimerFactory::system(),
                                     QObject* parent = nullptr);
    ~WorkspaceShortcutRouter() override;

    void setMainCallbacks(const MainViewShortcutCallbacks& callbacks);
    void setKanbanCallbacks(const KanbanViewShortcutCallbacks& callbacks);
    const WorkspaceShortcutBindings& activeBindings() const { return kanbanShown_ ? kanban_ : main_; }

    bool kanbanShown() const { return kanbanShown_; }
    void setKanbanShown(bool shown);
    bool routeCurrentFlag() const { return routeCurrent_; }
    void setRouteCurrent(bool current);
    bool quickSearchVisible() const { return quickSearchVisible_; }
    void setQuickSearchVisible(bool visible);

    ControlShortcutsOverlayController* guide() { return &guide_; }
    QVariantList guideSections() const { return guideSections_; }
    QString guideTitle() const;

    WorkspaceShortcutScope* scope() const { return scope_; }
    // Whether the item marked as the composer input has keyboard focus.
    bool composerHasFocus() const;

    // The three stages; each answers whether the event was handled.
    KeyEventResult handleEarlyKeyEvent(const QKeyEvent& event);
    KeyEventResult handleScopeKeyEvent(const QKeyEvent& event);
    KeyEventResult handleComposerKeyEvent(const QKeyEvent& event);
    // A search field offers its key presses here before editing: the
    // workspace's chords that a text field takes for line deletion on Linux
    // (Control+K, Control+U) run the active table instead.
    KeyEventResult handleSearchFieldKeyEvent(const QKeyEvent& event);

    // Mounted, current, shown and no modal popup above the workspace.
    bool isRouteCurrent() const;
    // The route is current and focus lies in the workspace scope.
    bool isScreenActive() const;

    // After the next frame, gives focus back to the workspace scope.
    Q_INVOKABLE void restoreMainShortcutFocus();

signals:
    void kanbanShownChanged();
    void routeCurrentChanged();
    void quickSearchVisibleChanged();
    void quickSearchCloseRequested();
    void guideChanged();
    void composerFocusChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WorkspaceShortcutScope;
    friend class WorkspaceComposerShortcutsAttached;
    void attachScope(WorkspaceShortcutScope* scope);
    void detachScope(WorkspaceShortcutScope* scope);
    void watchWindow(QQuickWindow* window);
    void setComposerItem(QQuickItem* item);
    KeyEventResult handleWorkspaceShortcutEvent(const QKeyEvent& event);
    bool scopeHasFocus() const;
    bool isEarlyChord(const QKeyEvent& event) const;
    void rebuildGuide();

    ControlShortcutsOverlayController guide_;
    std::unique_ptr<AppTimer> focusTimer_;
    WorkspaceShortcutBindings main_, composerOverride_, kanban_;
    bool kanbanShown_ = false;
    bool routeCurrent_ = true;
    bool quickSearchVisible_ = false;
    QVariantList guideSections_;
    QPointer<WorkspaceShortcutScope> scope_;
    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> composer_;
    QMetaObject::Connection composerFocus_;
};

// The focus scope around the workspace: runs the router's active table for
// key presses that bubble up to it, and takes focus the first time it shows.
class WorkspaceShortcutScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::WorkspaceShortcutRouter* router READ router WRITE setRouter NOTIFY routerChanged)

public:
    explicit WorkspaceShortcutScope(QQuickItem* parent = nullptr);
    ~WorkspaceShortcutScope() override;

    WorkspaceShortcutRouter* router() const { return router_; }
    void setRouter(WorkspaceShortcutRouter* router);

signals:
    void routerChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void takeFirstFocus();

    QPointer<WorkspaceShortcutRouter> router_;
    bool focusedOnce_ = false;
};

class WorkspaceComposerShortcutsAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(corvane::WorkspaceShortcutRouter* router READ router WRITE setRouter NOTIFY routerChanged)

public:
    explicit WorkspaceComposerShortcutsAttached(QObject* attachee);
    ~WorkspaceComposerShortcutsAttached() override;
    WorkspaceShortcutRouter* router() const { return router_; }
    void setRouter(WorkspaceShortcutRouter* router);

signals:
    void routerChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> item_;
    QPointer<WorkspaceShortcutRouter> router_;
};

// Marks the composer input: `WorkspaceComposerShortcuts.router: router`
// makes the item run the composer-override table before its own keys.
class WorkspaceComposerShortcuts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached only")
    QML_ATTACHED(WorkspaceComposerShortcutsAttached)

public:
    static WorkspaceComposerShortcutsAttached* qmlAttachedProperties(QObject* object)
    {
        return new WorkspaceComposerShortcutsAttached(object);
    }
};

}  // namespace corvane
