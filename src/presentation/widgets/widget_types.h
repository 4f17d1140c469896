// Registers the shared visual pieces with the QML engine under the module
// "Corvane.Widgets" (painted items and the toast controller).
#pragma once

namespace corvane {

void registerWidgetQmlTypes();

}  // namespace corvane
