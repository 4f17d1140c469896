/*
 * Turns log calls into entries, brings them to one thread and passes them to the sinks or the
 * console. log() stamps and sanitises on the calling thread, then dispatch() runs on the thread of
 * uiThreadContext_, directly or through a queued call. sinks_, configuration_ and initialized_
 * have no lock, so initialize(), flush() and close() belong on that thread too. Initialising
 * closes the old sinks, asks the factory for a new one and then logs its own first entry;
 * overlapping calls share one future.
 */
#include "core/utils/app_logger.h"

#include "core/utils/app_log_file_sink_native.h"
#include "core/utils/white_space.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>
#include <qcoro/qcorofuture.h>

#include <cstdio>

namespace corvane {

namespace {

// Counted in UTF-16 units: a text of 400 stays whole, one of 401 becomes its first 400 plus "...".
// Sanitising that result again leaves it the same.
constexpr qsizetype kMaxSanitizedTextLength = 400;

// Rebuilds lists and maps recursively, so texts nested at any depth are cut as well. The input is
// left untouched, since its collections may be shared with other copies.
AppLogValue sanitize(const AppLogValue& value)
{
    using Kind = AppLogValue::Kind;
    switch (value.kind()) {
    case Kind::null:
    case Kind::boolean:
    case Kind::integer:
    case Kind::real:
    case Kind::textForm:
        return value;
    case Kind::enumName:
        // Output stays the same; as a text form the name can no longer be cut.
        return AppLogValue::textForm(value.text());
    case Kind::text: {
        const QString text = value.text();
        if (text.size() > kMaxSanitizedTextLength) {
            return AppLogValue(text.left(kMaxSanitizedTextLength) + QStringLiteral("..."));
        }
        return value;
    }
    case Kind::list: {
        AppLogValue::List items;
        items.reserve(value.items().size());
        for (const AppLogValue& item : value.items()) {
            items.push_back(sanitize(item));
        }
        return AppLogValue::list(std::move(items));
    }
    case Kind::map: {
        AppLogValue::Map entries;
        entries.reserve(value.entries().size());
        for (const auto& [key, item] : value.entries()) {
            // Keys keep their text whole; only keys that are not texts change, to their text form.
            AppLogValue textKey = key.kind() == Kind::text ? key : AppLogValue(key.toText());
            entries.emplace_back(std::move(textKey), sanitize(item));
        }
        return AppLogValue::map(std::move(entries));
    }
    }
    return value;
}

AppLogDetails sanitizeDetails(const AppLogDetails& details)
{
    AppLogDetails result;
    for (const auto& [key, value] : details) {
        result.set(key, sanitize(value));
    }
    return result;
}

// A text of nothing but white space becomes empty, which formatAppLogEntry() relies on to leave
// out a blank stack trace.
QString withoutTrailingWhiteSpace(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && whitespace::isTrimmed(text.at(end - 1).unicode())) {
        --end;
    }
    return text.left(end);
}

// Prints three fraction digits, or six when there are microseconds left over: 1'500'000 gives
// "1970-01-01T00:00:01.500Z". For -1 the remainder -1 becomes 999 and ms drops from 0 to -1,
// giving "1969-12-31T23:59:59.999999Z".
QString formatAppLogTime(qint64 micros)
{
    // Floor division, so that times before the epoch keep positive sub-second digits.
    qint64 ms = micros / 1000;
    qint64 extraMicros = micros % 1000;
    if (extraMicros < 0) {
        extraMicros += 1000;
        --ms;
    }
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    QString text = time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (extraMicros != 0) {
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    }
    text += QLatin1Char('Z');
    return text;
}

void writeToStandardError(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fputc('\n', stderr);
    // Flushed at once, so the line is out even if the process ends abruptly afterwards.
    std::fflush(stderr);
}

}  // namespace

// An info entry at time 0 with category "app", message "started" and nothing else gives
// "1970-01-01T00:00:00.000Z [INFO] [app] started" and a line feed. Details follow as JSON, then
// the error; a stack trace goes on the lines below and ends with an empty line.
QString formatAppLogEntry(const AppLogEntry& entry)
{
    QString text = formatAppLogTime(entry.timeMicros);
    text += QStringLiteral(" [") + appLogLevelLabel(entry.level) + QStringLiteral("] [") + entry.category
            + QStringLiteral("] ") + entry.message;
    if (!entry.details.isEmpty()) {
        text += QLatin1Char(' ') + QString::fromUtf8(dumpJson(entry.details.toJson()));
    }
    if (!entry.error.isNull()) {
        text += QStringLiteral(" error=") + entry.error.toText();
    }
    text += QLatin1Char('\n');
    const QString stackTrace = withoutTrailingWhiteSpace(entry.stackTrace);
    if (!stackTrace.isEmpty()) {
        text += stackTrace + QStringLiteral("\n\n");
    }
    return text;
}

// Only works out the path; the folder is made when the sink is created.
std::optional<QString> defaultAppLogDirectoryPath()
{
    const QString supportDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (supportDirectory.isEmpty()) {
        return std::nullopt;
    }
    return QDir(supportDirectory).filePath(QStringLiteral("logs"));
}

std::unique_ptr<AppLogSink> createDefaultAppLogFileSink()
{
    const std::optional<QString> directory = defaultAppLogDirectoryPath();
    if (!directory) {
        // Null makes initializeSinks() go on without a file, whereas an exception from the call
        // below is reported on the console.
        return nullptr;
    }
    return createAppLogFileSink(*directory);
}

AppLogger& AppLogger::instance()
{
    // Never destroyed: entries may still be logged while the process shuts down.
    static AppLogger* const logger = new AppLogger();
    return *logger;
}

// The clock is kept by reference and must outlive the logger. An empty factory is allowed and
// means that no file sink is opened.
AppLogger::AppLogger(AppLogFileSinkFactory fileSinkFactory, const Clock& clock, AppLogConsole console)
    : fileSinkFactory_(std::move(fileSinkFactory)),
      clock_(clock),
      console_(console ? std::move(console) : AppLogConsole(writeToStandardError))
{
    // The logger may first be used on a worker thread; its work belongs on the UI thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Without an application object the context stays on the constructing thread, and entries
        // are dispatched there.
        uiThreadContext_.moveToThread(app->thread());
    }
}

AppLogger::~AppLogger() = default;

void AppLogger::info(const QString& message, const QString& category, const AppLogDetails& details)
{
    // log() takes the category before the message, the reverse of the public methods. Both are
    // QString, so a mix-up would still compile.
    log(AppLogLevel::info, category, message, details, {}, {});
}

void AppLogger::warning(const QString& message, const QString& category, const AppLogDetails& details,
                        const AppLogValue& error, const QString& stackTrace)
{
    log(AppLogLevel::warning, category, message, details, error, stackTrace);
}

void AppLogger::error(const QString& message, const QString& category, const AppLogValue& error,
                      const AppLogDetails& details, const QString& stackTrace)
{
    log(AppLogLevel::error, category, message, details, error, stackTrace);
}

void AppLogger::log(AppLogLevel level, const QString& category, const QString& message,
                    const AppLogDetails& details, const AppLogValue& error, const QString& stackTrace)
{
    // The time is taken before any hand-over, so a queued entry shows when it was logged, not when
    // it was written.
    AppLogEntry entry{
        .timeMicros = clock_.nowMicros(),
        .level = level,
        .category = category,
        .message = message,
        .details = sanitizeDetails(details),
        .error = error,
        .stackTrace = stackTrace,
    };
    // Entries from this thread skip the queue, so one of them can reach the sinks ahead of an
    // earlier entry still queued from another thread.
    if (QThread::currentThread() == uiThreadContext_.thread()) {
        dispatch(std::move(entry));
        return;
    }
    // With uiThreadContext_ as the context object, Qt drops the queued call if the logger is
    // destroyed first, so the captured this is not used after that.
    QMetaObject::invokeMethod(
        &uiThreadContext_, [this, entry = std::move(entry)]() mutable { dispatch(std::move(entry)); },
        Qt::QueuedConnection);
}

void AppLogger::dispatch(AppLogEntry entry)
{
    // Both conditions count: while close() is still waiting, the sinks are in the list and keep
    // receiving entries. The console path ignores minimumLevel.
    if (!initialized_ && sinks_.empty()) {
        printToConsole(entry);
        return;
    }
    if (entry.level < configuration_.minimumLevel) {
        return;
    }
    entry.error = sanitize(entry.error);
    for (const auto& sink : sinks_) {
        // Nobody waits for the write: the sink reports its own failures.
        sink->write(entry);
    }
}

void AppLogger::printToConsole(const AppLogEntry& entry) const
{
    console_(withoutTrailingWhiteSpace(formatAppLogEntry(entry)));
}

// Waits on a local copy of the future, because runInitialization() may reset the member before
// this coroutine gets to its co_await.
QCoro::Task<> AppLogger::initialize()
{
    QFuture<void> pending;
    if (pendingInitialization_) {
        pending = *pendingInitialization_;
    } else {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        pending = promise->future();
        const quint64 id = ++pendingInitializationId_;
        // Stored before the run starts: a QCoro task begins executing at the call and may even
        // finish there, and its reset must find this value.
        pendingInitialization_ = pending;
        // Runs on its own; every caller awaits the shared future instead.
        auto running = runInitialization(promise, id, AppLogConfiguration::currentBuild());
    }
    co_await pending;
}

QCoro::Task<> AppLogger::runInitialization(std::shared_ptr<QPromise<void>> promise, quint64 id,
                                           AppLogConfiguration configuration)
{
    std::exception_ptr failure;
    try {
        co_await initializeSinks(configuration);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before finish() wakes the waiters, so an initialize() call made after that starts a
    // new run. The id makes sure that a run clears only its own future.
    if (pendingInitialization_ && pendingInitializationId_ == id) {
        pendingInitialization_.reset();
    }
    if (failure) {
        // Hands the failure to every caller waiting on the shared future.
        promise->setException(failure);
    }
    promise->finish();
}

QCoro::Task<> AppLogger::initializeSinks(AppLogConfiguration configuration)
{
    // Old sinks are closed before the factory runs, so two sinks never have the log file open
    // together through this logger.
    co_await close();
    configuration_ = configuration;
    if (configuration.file && fileSinkFactory_) {
        try {
            if (std::unique_ptr<AppLogSink> sink = fileSinkFactory_()) {
                sinks_.push_back(std::move(sink));
            }
        } catch (...) {
            // Printed directly, and the exception goes no further: a missing log file does not
            // make initialize() fail.
            printToConsole(AppLogEntry{
                .timeMicros = clock_.nowMicros(),
                .level = AppLogLevel::error,
                .category = QStringLiteral("app"),
                .message = QStringLiteral("app log file sink initialization failed"),
                .details = {},
                .error = sanitize(AppLogValue::fromException(std::current_exception())),
                .stackTrace = {},
            });
        }
    }
    // Has to precede the info() call, which would otherwise go to the console when no sink was
    // opened.
    initialized_ = true;
    info(QStringLiteral("app logger initialized"), QStringLiteral("app"),
         {
             {QStringLiteral("console"), configuration.console},
             {QStringLiteral("file"), configuration.file},
             {QStringLiteral("minimumLevel"), LogEnum{appLogLevelName(configuration.minimumLevel)}},
         });
}

QCoro::Task<> AppLogger::flush()
{
    // A copy: an initialisation may replace the list while a sink is awaited.
    const auto sinks = sinks_;
    for (const auto& sink : sinks) {
        co_await sink->flush();
    }
}

QCoro::Task<> AppLogger::close()
{
    // The copied shared pointers keep each sink alive across its await. The list is emptied only
    // after the last sink has closed.
    const auto sinks = sinks_;
    for (const auto& sink : sinks) {
        co_await sink->close();
    }
    sinks_.clear();
    initialized_ = false;
}

}  // namespace corvane
