// The one Quick Controls style of every window the application shows (the
// host's, the pickers', the tests' and the tools'): left to Qt, the style
// would follow the desktop's settings and the environment, and the views'
// sizes with it.
#pragma once

namespace corvane {

// The style's name, as QQuickStyle::name() reports it once resolved.
inline constexpr char kAppControlsStyle[] = "Basic";

// Fixes the style for the process. Must run before any engine imports
// QtQuick.Controls; addAppQmlModule calls it, so every program that loads a
// view does. Later calls do nothing.
void applyAppControlsStyle();

}  // namespace corvane
