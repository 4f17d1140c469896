// Problems that Qt and the QML engine report (warnings, errors, QML script
// errors) go to the application log in a category of their own, so a failing
// view leaves a trace in the log instead of only on a console nobody sees.
#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

class QQmlEngine;
class QMessageLogContext;

namespace corvane {

class AppLogger;

inline constexpr char kUiToolkitLogCategory[] = "ui_toolkit";

// Installs the process's Qt message handler: warnings are logged as
// warnings, critical and fatal messages as errors, both to `logger`; debug
// and info messages keep going to Qt's previous handler.
void routeQtMessagesToLog(AppLogger& logger);

// Logs every warning of this engine (QML errors) at level error instead of
// printing it.
void routeQmlWarningsToLog(QQmlEngine& engine, AppLogger& logger);

// One Qt message as the handler logs it.
void logQtMessage(AppLogger& logger, QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace corvane
