/*
 * Delivers each message synchronously to the handler stored under its channel name, and gives that
 * handler a callable reply even when the sender passed none.
 */
#include "host/host_messenger.h"

namespace corvane::host {

void HostMessenger::send(const QString& channel, const QByteArray& message, const Reply& reply)
{
    const auto it = handlers_.constFind(channel);
    if (it == handlers_.constEnd()) {
        if (reply) {
            // Without a handler the sender still gets an answer: an empty byte array.
            reply(QByteArray());
        }
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const Handler handler = it.value();
    handler(message, reply ? reply : Reply([](const QByteArray&) {}));
}

void HostMessenger::setMessageHandler(const QString& channel, Handler handler)
{
    if (handler) {
        handlers_.insert(channel, std::move(handler));
    } else {
        handlers_.remove(channel);
    }
}

}  // namespace corvane::host
