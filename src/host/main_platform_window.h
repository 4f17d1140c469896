// The host's one window: the UI engine's view, with the application library
// started inside it, the platform services registered and the two method
// channels the library calls opened on the host's messenger.
#pragma once

#include "app/app_entry.h"
#include "core/utils/method_channel.h"
#include "host/clipboard_bundle.h"
#include "host/host_messenger.h"
#include "host/platform_services.h"
#include "host/termination_signals.h"

#include <QtQuick/QQuickView>

#include <memory>

namespace corvane::host {

// The Linux form of the application menu's Quit: the desktop's quit keys
// (Control+Q) close the window, which saves and ends the program exactly as
// closing it does. Watches the window before any item sees the key.
class QuitKeyFilter : public QObject {
public:
    explicit QuitKeyFilter(QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow* window_;
};

class MainPlatformWindow {
public:
    MainPlatformWindow();
    ~MainPlatformWindow();

    // Runs the library's entry in the window, keeping the window's geometry,
    // then registers the services and opens the channels. Returns the entry's
    // exit code (0 on success).
    int awake(CorvaneAppEntry entry);

    QQuickView& view() { return view_; }
    HostMessenger& messenger() { return messenger_; }
    const PlatformServiceRegistry& services() const { return services_; }

private:
    HostMessenger messenger_;
    QQuickView view_;
    QuitKeyFilter quitKeys_{&view_};
    TerminationSignals terminationSignals_{&view_};
    SystemClipboardSink clipboard_;
    PlatformServiceRegistry services_;
    std::unique_ptr<MethodChannel> clipboardChannel_;
    std::unique_ptr<MethodChannel> securityScopedAccessChannel_;
};

}  // namespace corvane::host
