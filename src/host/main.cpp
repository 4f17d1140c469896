// The host program: opens the one window, starts the UI engine inside it and
// hands both to the application library through its entry function.
#include "app/app_entry.h"
#include "host/main_platform_window.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibrary>
#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// One variable with a non-empty value is enough; set but empty counts as unset. QT_QPA_PLATFORM is
// included so that a platform such as "offscreen" can run without a display server.
bool hasDisplay()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication is constructed, since that aborts the process when no
    // platform plugin can start.
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "Corvane needs a graphical display, and none was found (DISPLAY and "
                     "WAYLAND_DISPLAY are not set).\nStart it from a desktop session, or "
                     "under a virtual display: xvfb-run -a scripts/run\n");
        return 2;
    }

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Corvane"));

    // Built from the executable's own folder, so the working directory does not matter.
    // applicationDirPath needs the application object above.
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libcorvane_app.so"));
    if (!library.load()) {
        std::fprintf(stderr, "corvane: cannot load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<CorvaneAppEntry>(library.resolve(corvane::kAppEntrySymbol));
    if (entry == nullptr) {
        std::fprintf(stderr, "corvane: the application library has no entry function\n");
        return 1;
    }

    // Declared after app and therefore destroyed before it, as windows must not outlive the
    // QGuiApplication. A nonzero code from awake becomes the exit code.
    corvane::host::MainPlatformWindow window;
    if (const int code = window.awake(entry); code != 0) {
        return code;
    }

    window.view().show();
    return app.exec();
}
