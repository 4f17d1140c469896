// Named method channels over a binary messenger. The host owns the messenger
// and answers calls on the channels it opens; the application library is
// handed the messenger at start-up and calls through it. Both sides compile
// this file and method_codec.cpp; neither links the other.
#pragma once

#include "core/utils/method_codec.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace corvane {

// Carries encoded messages between the two sides, on the main thread.
class BinaryMessenger {
public:
    using Reply = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& message, const Reply& reply)>;

    virtual ~BinaryMessenger() = default;
    // Delivers the message to the channel's handler; a channel without one
    // answers with an empty reply (not implemented).
    virtual void send(const QString& channel, const QByteArray& message, const Reply& reply) = 0;
    // An empty handler closes the channel.
    virtual void setMessageHandler(const QString& channel, Handler handler) = 0;
};

// The answer a call handler gives: exactly one of the three, once.
class MethodResult {
public:
    explicit MethodResult(BinaryMessenger::Reply reply) : reply_(std::move(reply)) {}
    void success(const QVariant& value = {});
    void error(const QString& code, const QString& message, const QVariant& details = {});
    void notImplemented();

private:
    void send(const QByteArray& bytes);
    BinaryMessenger::Reply reply_;
};

class MethodChannel {
public:
    using CallHandler = std::function<void(const MethodCall& call, MethodResult& result)>;
    using ReplyHandler = std::function<void(const MethodReply& reply)>;

    MethodChannel(BinaryMessenger& messenger, QString name)
        : messenger_(messenger), name_(std::move(name))
    {
    }

    const QString& name() const { return name_; }

    // Undecodable calls are answered with the "malformed_message" error and
    // never reach the handler.
    void setMethodCallHandler(CallHandler handler);
    // Arguments the codec cannot carry and undecodable replies come back as
    // errors ("invalid_arguments", "malformed_reply").
    void invokeMethod(const QString& method, const QVariant& arguments, ReplyHandler onReply);

private:
    BinaryMessenger& messenger_;
    QString name_;
};

}  // namespace corvane
