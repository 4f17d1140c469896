// The pieces of the application log: levels, the configuration, one logged
// entry with its structured values, and the sink interface entries go to.
#pragma once

#include "core/utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QFuture>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <concepts>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

// In ascending severity.
enum class AppLogLevel { info, warning, error };

// The label written into a line: "INFO", "WARN", "ERROR".
QString appLogLevelLabel(AppLogLevel level);
// The value name: "info", "warning", "error".
QString appLogLevelName(AppLogLevel level);

// An enumeration value, logged by its value name.
struct LogEnum {
    QString name;
};

class AppLogDetails;

// Any value a caller may put into the details or pass as an error. Values
// are immutable; collections are shared between copies.
class AppLogValue {
public:
    enum class Kind {
        null,
        boolean,
        integer,
        real,
        text,      // a text, cut when sanitised
        enumName,  // an enumeration value's name
        textForm,  // the text form of anything else (URI, duration, date-time, exception): never cut
        list,
        map,
    };
    using List = std::vector<AppLogValue>;
    // Keys of nested maps may be any value; sanitising replaces them by their text form.
    using Map = std::vector<std::pair<AppLogValue, AppLogValue>>;

    AppLogValue() = default;
    AppLogValue(std::nullptr_t) {}
    AppLogValue(bool value) : kind_(Kind::boolean), data_(value) {}
    template<std::integral T>
        requires(!std::same_as<T, bool>)
    AppLogValue(T value) : kind_(Kind::integer), data_(static_cast<qint64>(value))
    {
    }
    template<std::floating_point T>
    AppLogValue(T value) : kind_(Kind::real), data_(static_cast<double>(value))
    {
    }
    AppLogValue(const char* text) : AppLogValue(QString::fromUtf8(text)) {}
    AppLogValue(QString text) : kind_(Kind::text), data_(std::move(text)) {}
    AppLogValue(const QStringList& texts);
    AppLogValue(LogEnum value) : kind_(Kind::enumName), data_(std::move(value.name)) {}
    AppLogValue(const QUrl& url) : AppLogValue(textForm(url.toString())) {}
    AppLogValue(const QDateTime& time);
    template<typename Rep, typename Period>
    AppLogValue(std::chrono::duration<Rep, Period> duration)
        : AppLogValue(textForm(durationText(std::chrono::duration_cast<std::chrono::microseconds>(duration))))
    {
    }
    template<typename T>
    AppLogValue(const std::optional<T>& value) : AppLogValue(value ? AppLogValue(*value) : AppLogValue())
    {
    }
    // A map with text keys, as the details are.
    AppLogValue(const AppLogDetails& details);
    // Pointers other than C strings would silently turn into booleans.
    template<typename T>
    AppLogValue(T*) = delete;

    static AppLogValue list(List items);
    static AppLogValue map(Map entries);
    // The text form of something that has no better representation; never cut.
    static AppLogValue textForm(QString text);
    // What an exception says about itself: what() for a standard exception.
    static AppLogValue fromException(const std::exception_ptr& error);
    static AppLogValue fromException(const std::exception& error);

    // The text form of a duration: hours:minutes:seconds.microseconds.
    static QString durationText(std::chrono::microseconds duration);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    bool toBool() const;
    qint64 toInteger() const;
    double toReal() const;
    // The text of a text, enumeration name or text form; empty otherwise.
    QString text() const;
    const List& items() const;
    const Map& entries() const;

    // The text form of any value: texts as they are, numbers and booleans as
    // in JSON, collections as compact JSON.
    QString toText() const;
    // The JSON form; map keys become their text form.
    OrderedJson toJson() const;

private:
    Kind kind_ = Kind::null;
    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<const List>, std::shared_ptr<const Map>>
        data_;
};

// The details of an entry: text keys in insertion order. Setting a key that
// is already there replaces its value in place.
class AppLogDetails {
public:
    using Entry = std::pair<QString, AppLogValue>;

    AppLogDetails() = default;
    AppLogDetails(std::initializer_list<Entry> entries);

    void set(const QString& key, AppLogValue value);
    bool isEmpty() const { return entries_.empty(); }
    qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
    const AppLogValue* find(const QString& key) const;
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // The compact JSON object of the details.
    OrderedJson toJson() const;

private:
    std::vector<Entry> entries_;
};

// How the logger writes; the application only ever uses currentBuild().
struct AppLogConfiguration {
    // Console output once the logger is initialised (no console sink exists).
    bool console = false;
    bool file = true;
    // Entries of a lower level are not handed to the sinks.
    AppLogLevel minimumLevel = AppLogLevel::info;

    static AppLogConfiguration currentBuild();
};

// One logged event.
struct AppLogEntry {
    // Microseconds since the Unix epoch, UTC, taken when the entry is logged.
    qint64 timeMicros = 0;
    AppLogLevel level = AppLogLevel::info;
    // A short text naming the area, e.g. "app", "storage", "sync".
    QString category;
    // A fixed lower-case phrase without final stop.
    QString message;
    AppLogDetails details;
    // Null when there is no error.
    AppLogValue error;
    // Empty when there is none.
    QString stackTrace;
};

// Where entries go. write() hands over one entry and returns the completion
// of the write; nobody who logs waits for it.
class AppLogSink {
public:
    virtual ~AppLogSink() = default;
    virtual QFuture<void> write(const AppLogEntry& entry) = 0;
    virtual QCoro::Task<> flush() = 0;
    virtual QCoro::Task<> close() = 0;
};

}  // namespace corvane
