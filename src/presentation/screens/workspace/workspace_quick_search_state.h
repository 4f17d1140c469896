// The quick search of the workspace: the search and highlight services the
// overlay and the views read, the field's focus requests, and the reveal of
// each new current match in the view that shows it.
#pragma once

#include "core/utils/lifetime_guard.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace corvane {

class AppThemeState;
class QuickSearchOverlayState;
class WorkspacePaneController;
class SidebarController;
class WorkspaceQuickSearchService;
class WorkspaceSearchHighlightService;
class WorkspaceSearchService;

class WorkspaceQuickSearchState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("presentation/screens/search/quick_search_overlay_state.h")
    // What the overlay shows and its commands.
    Q_PROPERTY(corvane::QuickSearchOverlayState* overlay READ overlay CONSTANT)

public:
    WorkspaceQuickSearchState(WorkspaceSearchService& search, SidebarController& sidebar,
                              WorkspacePaneController* pane = nullptr, AppThemeState* theme = nullptr,
                              QObject* parent = nullptr);
    ~WorkspaceQuickSearchState() override;

    WorkspaceQuickSearchService& service() { return *quickSearch_; }
    WorkspaceSearchHighlightService& highlights() { return *highlights_; }
    QuickSearchOverlayState* overlay() const { return overlay_.get(); }

    // Opens the overlay (when closed) and focuses its field.
    Q_INVOKABLE void open();
    // After the current events, while the overlay is still open.
    void focusField();
    void dispose();

signals:
    // The quick-search field takes focus with its whole query selected.
    void focusRequested();

private:
    void handleChanged();

    SidebarController& sidebar_;
    WorkspacePaneController* pane_ = nullptr;
    LifetimeGuard guard_;
    std::unique_ptr<WorkspaceQuickSearchService> quickSearch_;
    std::unique_ptr<WorkspaceSearchHighlightService> highlights_;
    std::unique_ptr<QuickSearchOverlayState> overlay_;
    std::optional<QString> lastMatchKey_;
    bool lastVisible_ = false;
    bool skipNextReveal_ = false;
};

}  // namespace corvane
