/*
 * Fills the registry with a fixed list of services, each marked available or not. Some flags are
 * constants, while the others come from two probes made during registration: a search for xdg-open
 * and a look for the D-Bus session bus. The finder is passed in, so the result can be controlled
 * without changing PATH. Registration appends, so running it twice on one registry would list
 * every service twice.
 */
#include "host/platform_services.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <cstdlib>

namespace corvane::host {

namespace {

// Looks for signs of a bus without connecting to it, so true does not prove that a Secret Service
// answers there.
bool sessionBusPresent()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    // The bus's default address when none is exported.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR at "/run/user/1000", this checks that "/run/user/1000/bus" exists.
    return runtime != nullptr && QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"));
}

}  // namespace

void registerPlatformServices(PlatformServiceRegistry& registry, const ExecutableFinder& find)
{
    // xdg-open is what QDesktopServices hands files and links to on a desktop
    // without a portal.
    const bool opener = find(QStringLiteral("xdg-open"));
    registry.registerService({QStringLiteral("software_update"), QStringLiteral("software update"),
                              QStringLiteral("none: this build updates through the package manager"),
                              false});
    registry.registerService({QStringLiteral("desktop_drop"), QStringLiteral("files dropped onto the window"),
                              QStringLiteral("Qt Quick DropArea"), true});
    registry.registerService({QStringLiteral("file_selector"), QStringLiteral("file selector dialogs"),
                              QStringLiteral("QtQuick.Dialogs"), true});
    registry.registerService({QStringLiteral("secure_storage"), QStringLiteral("secure credential store"),
                              QStringLiteral("qtkeychain over the Secret Service"), sessionBusPresent()});
    registry.registerService({QStringLiteral("image_picker"), QStringLiteral("photo-library image picker"),
                              QStringLiteral("an image file dialog"), true});
    registry.registerService({QStringLiteral("open_file"), QStringLiteral("opening a file in its default application"),
                              QStringLiteral("QDesktopServices (xdg-open)"), opener});
    registry.registerService({QStringLiteral("shared_preferences"), QStringLiteral("key-value preferences"),
                              QStringLiteral("a JSON file under the user's config folder"), true});
    registry.registerService({QStringLiteral("url_launcher"), QStringLiteral("URL launcher"),
                              QStringLiteral("QDesktopServices (xdg-open)"), opener});
}

// Supplies the real lookup: findExecutable returns an empty string when the name is not an
// executable on PATH.
void registerPlatformServices(PlatformServiceRegistry& registry)
{
    registerPlatformServices(registry, [](const QString& name) {
        return !QStandardPaths::findExecutable(name).isEmpty();
    });
}

}  // namespace corvane::host
