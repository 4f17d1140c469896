// The application's QML module ("Corvane.App") is linked statically: an engine
// finds it only after its types are registered and its resource path is known.
#pragma once

class QQmlEngine;

namespace corvane {

// The import path under which the module's views live in the resources.
inline constexpr char kQmlImportPath[] = "qrc:/qt/qml";
// The application's root view.
inline constexpr char kRootViewUrl[] = "qrc:/qt/qml/Corvane/App/app/CorvaneApp.qml";

// Makes "import Corvane.App" resolve in this engine, with the application's
// one Quick Controls style (call it before the engine loads a view).
void addAppQmlModule(QQmlEngine& engine);

}  // namespace corvane
