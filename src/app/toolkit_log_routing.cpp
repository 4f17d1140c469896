/*
 * Sends Qt's own messages and QML errors to the application log. Once the handler is installed, a
 * Qt message passes a filter that either forwards it to the handler found at installation or turns
 * it into a log entry. QML warnings take a separate path, one signal connection per engine. Both
 * paths keep the logger by address or reference, so it must outlive the handler's use and the
 * engine.
 */
#include "app/toolkit_log_routing.h"

#include "core/utils/app_logger.h"

#include <QtQml/QQmlEngine>
#include <QtQml/QQmlError>

#include <atomic>

namespace corvane {

namespace {

std::atomic<AppLogger*> routedLogger{nullptr};
QtMessageHandler previousHandler = nullptr;
// The logger must not feed its own warnings back into itself.
thread_local bool insideHandler = false;

QString contextText(const QMessageLogContext& context)
{
    if (context.file == nullptr) {
        return {};
    }
    QString text = QString::fromUtf8(context.file) + QLatin1Char(':') + QString::number(context.line);
    if (context.function != nullptr) {
        text += QLatin1Char(' ') + QString::fromUtf8(context.function);
    }
    return text;
}

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    AppLogger* logger = routedLogger.load();
    if (logger == nullptr || insideHandler || type == QtDebugMsg || type == QtInfoMsg) {
        if (previousHandler != nullptr) {
            previousHandler(type, context, message);
        }
        return;
    }
    // The flag is per thread: a message raised here while logging goes to the previous handler,
    // while other threads still reach the log.
    insideHandler = true;
    logQtMessage(*logger, type, context, message);
    insideHandler = false;
}

}  // namespace

void logQtMessage(AppLogger& logger, QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString library = context.category != nullptr ? QString::fromUtf8(context.category) : QStringLiteral("qt");
    AppLogDetails details;
    details.set(QStringLiteral("library"), library);
    if (const QString where = contextText(context); !where.isEmpty()) {
        details.set(QStringLiteral("context"), where);
    }
    // Messages of the platform plugins are the platform's own errors.
    const bool platform = library.startsWith(QLatin1String("qt.qpa"));
    const QString headline =
        platform ? QStringLiteral("unhandled platform error") : QStringLiteral("ui toolkit reported a problem");
    const QString category = QString::fromLatin1(kUiToolkitLogCategory);
    // Debug and info messages are filtered in the handler, not here; passed in directly, they
    // would be logged as errors.
    if (type == QtWarningMsg) {
        logger.warning(headline, category, details, message);
    } else {
        logger.error(headline, category, message, details);
    }
}

void routeQtMessagesToLog(AppLogger& logger)
{
    // Only the first call installs. A second install would return handleQtMessage itself as the
    // previous handler, and forwarding would recurse without end; later calls just swap the
    // logger.
    const bool first = routedLogger.exchange(&logger) == nullptr;
    if (first) {
        previousHandler = qInstallMessageHandler(handleQtMessage);
    }
}

void routeQmlWarningsToLog(QQmlEngine& engine, AppLogger& logger)
{
    // Left on, the engine would also print its warnings as Qt messages, and the installed handler
    // would log them a second time.
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [&logger](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            AppLogDetails details;
            details.set(QStringLiteral("library"), QStringLiteral("qml"));
            if (warning.url().isValid()) {
                details.set(QStringLiteral("context"), warning.url().toString() + QLatin1Char(':')
                                                           + QString::number(warning.line()) + QLatin1Char(':')
                                                           + QString::number(warning.column()));
            }
            logger.error(QStringLiteral("qml error"), QString::fromLatin1(kUiToolkitLogCategory),
                         warning.description(), details);
        }
    });
}

}  // namespace corvane
