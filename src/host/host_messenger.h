// The host's messenger: a table of channel handlers, called synchronously on
// the main thread, where both the host and the library run channel calls.
#pragma once

#include "core/utils/method_channel.h"

#include <QtCore/QHash>

namespace corvane::host {

class HostMessenger final : public BinaryMessenger {
public:
    void send(const QString& channel, const QByteArray& message, const Reply& reply) override;
    void setMessageHandler(const QString& channel, Handler handler) override;

private:
    QHash<QString, Handler> handlers_;
};

}  // namespace corvane::host
