/*
 * Builds the log's structured values, reads them back and turns them into text or JSON. Each
 * AppLogValue pairs a kind with the data stored for it; the constructors for collections gather
 * their items first and then assign the result of list() or map(). toJson() walks a value
 * recursively, while toText() returns texts directly and sends the other kinds through toJson().
 * AppLogDetails keeps uniquely keyed entries and joins their JSON forms into one object.
 */
#include "core/utils/app_log_models.h"

namespace corvane {

QString appLogLevelLabel(AppLogLevel level)
{
    switch (level) {
    case AppLogLevel::info:
        return QStringLiteral("INFO");
    case AppLogLevel::warning:
        return QStringLiteral("WARN");
    case AppLogLevel::error:
        return QStringLiteral("ERROR");
    }
    // Reached only by a value outside the three enumerators, which gets an empty label.
    return {};
}

QString appLogLevelName(AppLogLevel level)
{
    switch (level) {
    case AppLogLevel::info:
        return QStringLiteral("info");
    case AppLogLevel::warning:
        return QStringLiteral("warning");
    case AppLogLevel::error:
        return QStringLiteral("error");
    }
    return {};
}

// Every item becomes a text rather than a text form, so sanitising can still cut each one.
AppLogValue::AppLogValue(const QStringList& texts)
{
    List items;
    items.reserve(static_cast<size_t>(texts.size()));
    for (const QString& text : texts) {
        items.emplace_back(text);
    }
    *this = list(std::move(items));
}

// In UTC, like the entry times.
AppLogValue::AppLogValue(const QDateTime& time)
    : AppLogValue(textForm(time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("invalid")))
{
}

// Keys become text values, so sanitising leaves them unchanged, and the map keeps the order of the
// entries.
AppLogValue::AppLogValue(const AppLogDetails& details)
{
    Map entries;
    entries.reserve(static_cast<size_t>(details.size()));
    for (const auto& [key, value] : details) {
        entries.emplace_back(AppLogValue(key), value);
    }
    *this = map(std::move(entries));
}

// kind_ and data_ have to be set as a pair: the accessors look only at data_, while toJson() picks
// its branch by kind_. The list is const behind a shared pointer, so copying the value does not
// copy the items.
AppLogValue AppLogValue::list(List items)
{
    AppLogValue value;
    value.kind_ = Kind::list;
    value.data_ = std::make_shared<const List>(std::move(items));
    return value;
}

AppLogValue AppLogValue::map(Map entries)
{
    AppLogValue value;
    value.kind_ = Kind::map;
    value.data_ = std::make_shared<const Map>(std::move(entries));
    return value;
}

AppLogValue AppLogValue::textForm(QString text)
{
    AppLogValue value;
    value.kind_ = Kind::textForm;
    value.data_ = std::move(text);
    return value;
}

// The exception's type can be examined only by rethrowing it. A null pointer, which must not be
// rethrown, and an exception not derived from std::exception both end as "unknown error".
AppLogValue AppLogValue::fromException(const std::exception_ptr& error)
{
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& caught) {
        return fromException(caught);
    } catch (...) {
    }
    return textForm(QStringLiteral("unknown error"));
}

AppLogValue AppLogValue::fromException(const std::exception& error)
{
    return textForm(QString::fromUtf8(error.what()));
}

// Hours are neither padded nor wrapped into days: 90'061'000'005 microseconds give
// "25:01:01.000005", and -1'500'000 give "-0:00:01.500000".
QString AppLogValue::durationText(std::chrono::microseconds duration)
{
    qint64 micros = duration.count();
    const bool negative = micros < 0;
    // The magnitude as unsigned, so that the most negative value survives.
    quint64 rest = negative ? 0 - static_cast<quint64>(micros) : static_cast<quint64>(micros);
    const quint64 fraction = rest % 1'000'000;
    rest /= 1'000'000;
    const quint64 seconds = rest % 60;
    rest /= 60;
    const quint64 minutes = rest % 60;
    const quint64 hours = rest / 60;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(fraction, 6, 10, QLatin1Char('0'));
}

bool AppLogValue::toBool() const
{
    const bool* value = std::get_if<bool>(&data_);
    return value != nullptr && *value;
}

qint64 AppLogValue::toInteger() const
{
    const qint64* value = std::get_if<qint64>(&data_);
    return value != nullptr ? *value : 0;
}

// Reads only a stored double and does not convert: an integer value 3 gives 0.0 here.
double AppLogValue::toReal() const
{
    const double* value = std::get_if<double>(&data_);
    return value != nullptr ? *value : 0.0;
}

QString AppLogValue::text() const
{
    const QString* value = std::get_if<QString>(&data_);
    return value != nullptr ? *value : QString();
}

const AppLogValue::List& AppLogValue::items() const
{
    // Static, because a reference to it is returned when the value is not a list.
    static const List empty;
    const auto* value = std::get_if<std::shared_ptr<const List>>(&data_);
    return value != nullptr ? **value : empty;
}

const AppLogValue::Map& AppLogValue::entries() const
{
    static const Map empty;
    const auto* value = std::get_if<std::shared_ptr<const Map>>(&data_);
    return value != nullptr ? **value : empty;
}

QString AppLogValue::toText() const
{
    switch (kind_) {
    case Kind::text:
    case Kind::enumName:
    case Kind::textForm:
        return text();
    default:
        return QString::fromUtf8(dumpJson(toJson()));
    }
}

OrderedJson AppLogValue::toJson() const
{
    switch (kind_) {
    case Kind::null:
        return nullptr;
    case Kind::boolean:
        return toBool();
    case Kind::integer:
        return toInteger();
    case Kind::real:
        return toReal();
    case Kind::text:
    case Kind::enumName:
    case Kind::textForm:
        return toJsonString(text());
    case Kind::list: {
        OrderedJson result = OrderedJson::array();
        for (const AppLogValue& item : items()) {
            result.push_back(item.toJson());
        }
        return result;
    }
    case Kind::map: {
        OrderedJson result = OrderedJson::object();
        for (const auto& [key, value] : entries()) {
            // Keys with the same text form collapse into one member that holds the later value,
            // for example the integer 1 and the text "1".
            result[toJsonString(key.toText())] = value.toJson();
        }
        return result;
    }
    }
    return nullptr;
}

AppLogDetails::AppLogDetails(std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries) {
        set(entry.first, entry.second);
    }
}

// The scan keeps keys unique, which lets find() stop at its first match. Setting a, b and then a
// again leaves a in first place with the new value.
void AppLogDetails::set(const QString& key, AppLogValue value)
{
    for (Entry& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

// The pointer leads into entries_, so a later set() that adds a key may invalidate it. Null means
// that the key is absent; a key stored with a null value still gives a pointer.
const AppLogValue* AppLogDetails::find(const QString& key) const
{
    for (const Entry& entry : entries_) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

OrderedJson AppLogDetails::toJson() const
{
    OrderedJson result = OrderedJson::object();
    for (const auto& [key, value] : entries_) {
        result[toJsonString(key)] = value.toJson();
    }
    return result;
}

AppLogConfiguration AppLogConfiguration::currentBuild()
{
    // info is the lowest level, so this configuration filters out no entry.
    return AppLogConfiguration{.console = false, .file = true, .minimumLevel = AppLogLevel::info};
}

}  // namespace corvane
