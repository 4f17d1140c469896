// How a drag on the composer's toolbar resizes it. The heights measured when
// the drag starts stay in force until it ends, so one drag can minimise the
// composer and bring it back.
#pragma once

#include <optional>

namespace corvane {

struct ComposerResizeResult {
    bool minimize = false;
    std::optional<double> bodyHeight;  // none when minimising
    bool operator==(const ComposerResizeResult&) const = default;
};

// What the panel measured after its last frame (0: not measured yet).
struct ComposerMeasurements {
    double panelHeight = 0;
    double bodyHeight = 0;
    double statusRowHeight = 0;
};

struct ComposerResizeSession {
    double startPanelHeight = 0;
    double minPanelHeight = 0;  // the chrome: toolbar, insets, gaps and status row
    double maxPanelHeight = 0;
    double minimizeThreshold = 0;  // a body lower than this minimises

    // Status row plus the least text worth keeping, with the body's two gaps.
    static constexpr double kMinimizeTextHeight = 72;
    static constexpr double kBodyGaps = 8 + 10;

    // From the heights measured now, the ones stored from earlier frames and
    // the height the pane offers; none without a panel height.
    static std::optional<ComposerResizeSession> start(const ComposerMeasurements& now, double storedChromeHeight,
                                                      double storedStatusRowHeight, double availableHeight);

    // A drag of delta pixels downwards (negative: upwards, taller).
    ComposerResizeResult resultForDragDelta(double delta) const;
};

// 0.45 of the height the pane offers, kept within 140..420.
double composerDefaultBodyHeight(double availableHeight);

// The body height a resize asked for, cut to what the pane can hold once its
// chrome is known.
std::optional<double> composerEffectiveResizedBodyHeight(std::optional<double> bodyHeightOverride,
                                                         double chromeHeight, double availableHeight);

// The chrome height one measurement gives (0 when there is none).
double composerChromeHeight(const ComposerMeasurements& measured);

}  // namespace corvane
