#include "core/utils/json.h"

#include "core/utils/utf8.h"

namespace corvane {

OrderedJson parseJson(const QByteArray& utf8)
{
    try {
        return OrderedJson::parse(utf8.begin(), utf8.end());
    } catch (const nlohmann::json::exception& error) {
        throw JsonFormatError(error.what());
    }
}

OrderedJson parseJson(const QString& text)
{
    return parseJson(text.toUtf8());
}

std::optional<OrderedJson> tryParseJson(const QByteArray& utf8)
{
    OrderedJson value = OrderedJson::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

QByteArray dumpJson(const OrderedJson& value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray dumpJsonPretty(const OrderedJson& value)
{
    const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toJsonString(const QString& text)
{
    // toUtf8 turns a lone surrogate into U+FFFD, so the result is always valid UTF-8.
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

QString fromJsonString(const std::string& text)
{
    return decodeUtf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace corvane
