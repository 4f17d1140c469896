/*
 * Works out what a drag on the toolbar does to the panel's height, without touching the panel
 * itself. Starting a session fixes its limits, and each result is computed from the start height
 * and the whole drag since then, so earlier results leave no trace. The free functions hold no
 * state.
 */
#include "presentation/screens/composer/composer_resize_session.h"

#include <algorithm>

namespace corvane {

std::optional<ComposerResizeSession> ComposerResizeSession::start(const ComposerMeasurements& now,
                                                                  double storedChromeHeight,
                                                                  double storedStatusRowHeight,
                                                                  double availableHeight)
{
    if (now.panelHeight <= 0) {
        return std::nullopt;
    }
    ComposerResizeSession session;
    session.startPanelHeight = now.panelHeight;
    if (now.bodyHeight > 0) {
        session.minPanelHeight = std::max(0.0, now.panelHeight - now.bodyHeight);
    } else if (storedChromeHeight > 0) {
        session.minPanelHeight = storedChromeHeight;
    } else {
        // With no body measured and no chrome stored, the whole panel counts as chrome.
        session.minPanelHeight = now.panelHeight;
    }
    // Keeps the upper limit from falling below the lower one when the pane offers less than the
    // chrome, since std::clamp needs ordered bounds.
    session.maxPanelHeight = std::max(session.minPanelHeight, availableHeight);
    const double statusRow = now.statusRowHeight > 0 ? now.statusRowHeight : storedStatusRowHeight;
    session.minimizeThreshold = statusRow + kMinimizeTextHeight + kBodyGaps;
    return session;
}

ComposerResizeResult ComposerResizeSession::resultForDragDelta(double delta) const
{
    const double panel = std::clamp(startPanelHeight - delta, minPanelHeight, maxPanelHeight);
    const double body = std::max(0.0, panel - minPanelHeight);
    // With a panel of 400, a body of 250 and a status row of 30, the chrome is 150 and the
    // threshold 30 + 72 + 18 = 120. Dragging down 100 leaves a body of 150; dragging 140 leaves
    // 110 and minimises.
    if (body < minimizeThreshold) {
        return {.minimize = true, .bodyHeight = std::nullopt};
    }
    return {.minimize = false, .bodyHeight = body};
}

double composerDefaultBodyHeight(double availableHeight)
{
    return std::clamp(0.45 * availableHeight, 140.0, 420.0);
}

std::optional<double> composerEffectiveResizedBodyHeight(std::optional<double> bodyHeightOverride,
                                                         double chromeHeight, double availableHeight)
{
    if (!bodyHeightOverride) {
        return std::nullopt;
    }
    if (chromeHeight > 0) {
        return std::min(*bodyHeightOverride, std::max(0.0, availableHeight - chromeHeight));
    }
    return bodyHeightOverride;
}

double composerChromeHeight(const ComposerMeasurements& measured)
{
    if (measured.bodyHeight > 0) {
        return std::max(0.0, measured.panelHeight - measured.bodyHeight);
    }
    return measured.panelHeight;
}

}  // namespace corvane
