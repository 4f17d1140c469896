#include "infrastructure/preferences/status_color_preferences_store.h"

#include "core/utils/json.h"
#include "infrastructure/preferences/preferences_store.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace corvane {

namespace {

// A damaged or foreign value costs only the colours it does not hold
// validly; anything unusable as a whole gives the defaults.
StatusColorPalette decodePalette(const QString& text)
{
    const std::optional<OrderedJson> json = tryParseJson(text.toUtf8());
    if (!json || !json->is_object()) {
        return StatusColorPalette::defaults();
    }
    QMap<QString, qint64> colors;
    for (const auto& [key, value] : json->items()) {
        qint64 color = 0;
        if (value.is_number_unsigned()) {
            // Only the low 24 bits are used, so wrapping a huge value is harmless.
            color = static_cast<qint64>(value.get<quint64>());
        } else if (value.is_number_integer()) {
            color = value.get<qint64>();
        } else if (value.is_number_float()) {
            const double number = std::trunc(value.get<double>());
            if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18) {
                return StatusColorPalette::defaults();
            }
            color = static_cast<qint64>(number);
        } else {
            continue;
        }
        colors.insert(fromJsonString(key), color);
    }
    return StatusColorPalette::fromMap(colors);
}

}  // namespace

SharedPreferencesStatusColorPreferencesStore::SharedPreferencesStatusColorPreferencesStore(PreferencesStore& preferences)
    : preferences_(preferences)
{
}

QCoro::Task<StatusColorPalette> SharedPreferencesStatusColorPreferencesStore::read()
{
    const std::optional<QString> text = preferences_.getString(QString::fromLatin1(preferenceKey));
    if (!text || text->isEmpty()) {
        co_return StatusColorPalette::defaults();
    }
    co_return decodePalette(*text);
}

QCoro::Task<void> SharedPreferencesStatusColorPreferencesStore::write(StatusColorPalette palette)
{
    OrderedJson json = OrderedJson::object();
    for (const auto& [status, color] : palette.toMap()) {
        json[toJsonString(status)] = color;
    }
    // The preferences store reports a file it could not write only through
    // its result; the caller must hear of it. The path is copied now: the
    // store must not be touched after the suspension.
    const std::string path = preferences_.filePath().toStdString();
    // Bound first: g++ 12 may destroy temporaries of a co_await expression twice.
    const QFuture<bool> written = preferences_.setString(QString::fromLatin1(preferenceKey), QString::fromUtf8(dumpJson(json)));
    if (!co_await written) {
        throw std::runtime_error("Could not save the status colours to " + path);
    }
}

}  // namespace corvane
