/*
 * Turns method calls into messages on a named channel and the answers back into replies.
 * invokeMethod() encodes and sends; the function installed by setMethodCallHandler() decodes the
 * message and gives the handler a MethodResult, whose answer goes back through the messenger's
 * reply function. Codec failures become error replies, so a caller receives them in the same form
 * as errors from a handler.
 */
#include "core/utils/method_channel.h"

namespace corvane {

void MethodResult::send(const QByteArray& bytes)
{
    if (!reply_) {
        return;  // answered already
    }
    // Cleared before the call, so an answer given from inside the reply finds nothing left to
    // send. The explicit null is needed because a moved-from function is not guaranteed to be
    // empty.
    auto reply = std::move(reply_);
    reply_ = nullptr;
    reply(bytes);
}

void MethodResult::success(const QVariant& value)
{
    if (auto bytes = method_codec::encodeSuccess(value)) {
        send(*bytes);
    } else {
        error(QStringLiteral("unencodable_result"),
              QStringLiteral("The result could not be encoded."));
    }
}

void MethodResult::error(const QString& code, const QString& message, const QVariant& details)
{
    auto bytes = method_codec::encodeError({code, message, details});
    // Details the codec cannot carry are dropped, so that code and message still arrive.
    if (!bytes) {
        bytes = method_codec::encodeError({code, message, QVariant()});
    }
    send(*bytes);
}

void MethodResult::notImplemented()
{
    send(method_codec::encodeNotImplemented());
}

void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    if (!handler) {
        messenger_.setMessageHandler(name_, nullptr);
        return;
    }
    messenger_.setMessageHandler(
        name_, [handler = std::move(handler)](const QByteArray& message,
                                              const BinaryMessenger::Reply& reply) {
            // Local to this call: the reference the handler gets is valid only until the handler
            // returns.
            MethodResult result(reply);
            const auto call = method_codec::decodeMethodCall(message);
            if (!call) {
                result.error(QStringLiteral("malformed_message"),
                             QStringLiteral("The method call could not be decoded."));
                return;
            }
            handler(*call, result);
        });
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments,
                                 ReplyHandler onReply)
{
    const auto bytes = method_codec::encodeMethodCall({method, arguments});
    if (!bytes) {
        // Here onReply runs before invokeMethod() returns.
        MethodReply reply;
        reply.kind = MethodReply::Kind::Error;
        reply.error = {QStringLiteral("invalid_arguments"),
                       QStringLiteral("The arguments could not be encoded."), QVariant()};
        if (onReply) {
            onReply(reply);
        }
        return;
    }
    // The callback does not capture the channel, so the channel may be gone when the answer comes.
    messenger_.send(name_, *bytes, [onReply = std::move(onReply)](const QByteArray& answer) {
        auto reply = method_codec::decodeReply(answer);
        if (!reply) {
            reply = MethodReply{MethodReply::Kind::Error,
                                QVariant(),
                                {QStringLiteral("malformed_reply"),
                                 QStringLiteral("The reply could not be decoded."), QVariant()}};
        }
        if (onReply) {
            onReply(*reply);
        }
    });
}

}  // namespace corvane
