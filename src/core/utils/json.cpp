/*
 * Reads and writes ordered JSON as UTF-8 bytes and converts strings between Qt and the library.
 * Both parseJson() forms and tryParseJson() end in the same parser run, which feeds a builder that
 * counts open containers, so the depth limit holds for all three. Malformed text and excessive
 * depth both surface as JsonFormatError, which tryParseJson() turns into an empty result.
 */
#include "core/utils/json.h"

#include "core/utils/utf8.h"

namespace corvane {

namespace {

// The library's own document builder, stopped at the first level too deep.
// The parser itself is iterative; only what is built must stay shallow.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<OrderedJson> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<OrderedJson>;

    explicit DepthLimitedBuilder(OrderedJson& root) : Base(root, true) {}

    // These functions hide those of the base, which are not virtual, so sax_parse() must be given
    // a pointer to this very type for the counting to happen. Returning false stops the parse.
    bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
    bool end_object()
    {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_array()
    {
        --depth_;
        return Base::end_array();
    }

    bool tooDeep() const { return tooDeep_; }

private:
    bool enter()
    {
        // Counts the containers open at once, not their total: [[],[]] reaches 2. Level 512 passes
        // and level 513 is refused.
        if (++depth_ > kMaxJsonDepth) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }

    int depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

OrderedJson parseJson(const QByteArray& utf8)
{
    OrderedJson value;
    DepthLimitedBuilder builder(value);
    try {
        OrderedJson::sax_parse(utf8.begin(), utf8.end(), &builder);
    } catch (const nlohmann::json::exception& error) {
        throw JsonFormatError(error.what());
    }
    // Malformed text throws, because the base was built with exceptions on, but a stop at the
    // depth limit is silent and has to be asked for. The value is then only partly built.
    if (builder.tooDeep()) {
        throw JsonFormatError("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    return value;
}

OrderedJson parseJson(const QString& text)
{
    return parseJson(text.toUtf8());
}

std::optional<OrderedJson> tryParseJson(const QByteArray& utf8)
{
    try {
        return parseJson(utf8);
    } catch (const JsonFormatError&) {
        return std::nullopt;
    }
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
