// The process-wide application log: every subsystem reports what happened
// through AppLogger::instance(); entries go to corvane.log once initialised,
// to the console before that.
#pragma once

#include "core/utils/app_log_models.h"
#include "core/utils/clock.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// Makes the file sink; returns null when there is no folder for it and
// throws when the folder cannot be made.
using AppLogFileSinkFactory = std::function<std::unique_ptr<AppLogSink>()>;
// Prints one entry's text (without its final line feed) to the console.
using AppLogConsole = std::function<void(const QString& text)>;

// The entry as one line (plus its stack trace, when there is one).
QString formatAppLogEntry(const AppLogEntry& entry);

// The "logs" folder of the per-user application-support folder; none when
// the platform knows no such folder. Never under a configured storage root.
std::optional<QString> defaultAppLogDirectoryPath();

// A file sink writing "corvane.log" in defaultAppLogDirectoryPath().
std::unique_ptr<AppLogSink> createDefaultAppLogFileSink();

class AppLogger {
public:
    // The logger of the process, created on first use and never torn down.
    static AppLogger& instance();

    // A logger of its own, for tests. The console defaults to standard error.
    explicit AppLogger(AppLogFileSinkFactory fileSinkFactory = createDefaultAppLogFileSink,
                       const Clock& clock = Clock::system(), AppLogConsole console = {});
    ~AppLogger();
    AppLogger(const AppLogger&) = delete;
    AppLogger& operator=(const AppLogger&) = delete;

    // These return at once; the writing happens later on the UI thread, and
    // the caller never sees its outcome. Safe to call from any thread.
    void info(const QString& message, const QString& category, const AppLogDetails& details = {});
    void warning(const QString& message, const QString& category, const AppLogDetails& details = {},
                 const AppLogValue& error = {}, const QString& stackTrace = {});
    void error(const QString& message, const QString& category, const AppLogValue& error,
               const AppLogDetails& details = {}, const QString& stackTrace = {});

    // Closes the sinks there are and opens the log file. A call while one is
    // running waits for that one instead of starting another.
    QCoro::Task<> initialize();
    // Wait for every sink, one after another.
    QCoro::Task<> flush();
    // Closes and drops the sinks; entries go to the console again afterwards.
    QCoro::Task<> close();

private:
    void log(AppLogLevel level, const QString& category, const QString& message, const AppLogDetails& details,
             const AppLogValue& error, const QString& stackTrace);
    void dispatch(AppLogEntry entry);
    void printToConsole(const AppLogEntry& entry) const;
    QCoro::Task<> runInitialization(std::shared_ptr<QPromise<void>> promise, quint64 id,
                                    AppLogConfiguration configuration);
    QCoro::Task<> initializeSinks(AppLogConfiguration configuration);

    AppLogFileSinkFactory fileSinkFactory_;
    std::vector<std::shared_ptr<AppLogSink>> sinks_;
    AppLogConfiguration configuration_ = AppLogConfiguration::currentBuild();
    std::optional<QFuture<void>> pendingInitialization_;
    quint64 pendingInitializationId_ = 0;
    bool initialized_ = false;
    const Clock& clock_;
    AppLogConsole console_;
    // Lives on the UI thread; entries logged on other threads are handed over through it.
    QObject uiThreadContext_;
};

}  // namespace corvane
