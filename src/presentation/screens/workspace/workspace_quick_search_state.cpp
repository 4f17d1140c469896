/*
 * Ties the quick-search service to the views that show its matches. Each change of the service
 * runs handleChanged, which compares the current match's key with the last one seen and queues a
 * reveal in the sidebar or the pane for a new one. Opening or closing the overlay resets that
 * memory. Queued calls carry a token of guard_, so they do nothing once dispose() has ended it.
 */
#include "presentation/screens/workspace/workspace_quick_search_state.h"

#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_highlight_service.h"
#include "presentation/screens/pane/workspace_pane_controller.h"
#include "presentation/screens/search/quick_search_overlay_state.h"
#include "presentation/screens/sidebar/sidebar_controller.h"

namespace corvane {

WorkspaceQuickSearchState::WorkspaceQuickSearchState(WorkspaceSearchService& search,
                                                     SidebarController& sidebar, WorkspacePaneController* pane,
                                                     AppThemeState* theme, QObject* parent)
    : QObject(parent), sidebar_(sidebar), pane_(pane), quickSearch_(std::make_unique<WorkspaceQuickSearchService>())
{
    connect(quickSearch_.get(), &WorkspaceQuickSearchService::changed, this, &WorkspaceQuickSearchState::handleChanged);
    highlights_ = std::make_unique<WorkspaceSearchHighlightService>(search, *quickSearch_);
    overlay_ = std::make_unique<QuickSearchOverlayState>(*quickSearch_, theme);
    lastVisible_ = quickSearch_->isVisible();
}

WorkspaceQuickSearchState::~WorkspaceQuickSearchState()
{
    dispose();
}

void WorkspaceQuickSearchState::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    // The guard ends before the services go, so a late change or a queued reveal finds it dead.
    // The overlay and the highlights were built on quickSearch_ and are disposed before it.
    guard_.end();
    quickSearch_->disconnect(this);
    overlay_->dispose();
    highlights_->dispose();
    quickSearch_->dispose();
}

void WorkspaceQuickSearchState::open()
{
    if (!quickSearch_->isVisible()) {
        quickSearch_->open();
    }
    focusField();
}

void WorkspaceQuickSearchState::focusField()
{
    QMetaObject::invokeMethod(
        this,
        [this, alive = guard_.token()] {
            if (alive && quickSearch_->isVisible()) {
                emit focusRequested();
            }
        },
        Qt::QueuedConnection);
}

void WorkspaceQuickSearchState::handleChanged()
{
    if (!guard_.alive()) {
        return;
    }
    const auto current = quickSearch_->currentMatch();
    const std::optional<QString> key = current ? std::optional<QString>(current->stableKey()) : std::nullopt;
    if (quickSearch_->isVisible() != lastVisible_) {
        lastVisible_ = quickSearch_->isVisible();
        lastMatchKey_ = key;
        // Opening arms the skip and closing disarms it. If the overlay opens with no match, the
        // first match found is only recorded; stepping on to the second is the first reveal.
        skipNextReveal_ = lastVisible_;
        return;
    }
    if (key == lastMatchKey_) {
        return;
    }
    if (skipNextReveal_) {
        skipNextReveal_ = false;
        lastMatchKey_ = key;
        return;
    }
    // Stored even when there is no match, so that finding the same match again later counts as
    // new.
    lastMatchKey_ = key;
    if (!key) {
        return;
    }
    // A match in the sidebar's cards is revealed there; one inside the open
    // task goes to the pane, which scrolls its timeline to it.
    QMetaObject::invokeMethod(
        this,
        [this, alive = guard_.token(), expected = *key] {
            if (!alive) {
                return;
            }
            const auto match = quickSearch_->currentMatch();
            // The match may have moved on before this queued call runs. Stepping from A to B to C
            // within one event scrolls once, to C.
            if (!match || match->stableKey() != expected) {
                return;
            }
            if (match->target == WorkspaceQuickSearchTarget::conversationCardTitle
                || match->target == WorkspaceQuickSearchTarget::conversationCardPreview) {
                sidebar_.revealQuickSearchMatch(match->conversationId);
            } else if (pane_) {
                pane_->revealQuickSearchMatch(*match);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace corvane
