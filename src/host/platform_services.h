// The platform services the application library relies on, registered once
// at start-up in a fixed order. On Linux most of them are Qt facilities the
// library calls in-process, so registering one means finding out whether this
// system can serve it; what cannot is reported, never fatal.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

namespace corvane::host {

struct PlatformService {
    QString key;       // the registrar key
    QString kind;      // what the library uses it for
    QString provider;  // what serves it here
    bool available = false;
};

class PlatformServiceRegistry {
public:
    void registerService(PlatformService service) { services_.append(std::move(service)); }
    const QList<PlatformService>& services() const { return services_; }

private:
    QList<PlatformService> services_;
};

// Looks a helper program up on PATH; replaceable so tests can take one away.
using ExecutableFinder = std::function<bool(const QString& name)>;

// Registers the eight services in their fixed order.
void registerPlatformServices(PlatformServiceRegistry& registry, const ExecutableFinder& find);
void registerPlatformServices(PlatformServiceRegistry& registry);

}  // namespace corvane::host
