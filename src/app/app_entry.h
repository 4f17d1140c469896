// The one door between the host program and the application library: the host
// builds the window, the UI engine and the messenger of the method channels,
// then hands them to the library's entry.
#pragma once

class QQmlEngine;
class QQuickView;

namespace corvane {

class BinaryMessenger;

inline constexpr int kHostAbiVersion = 2;
inline constexpr char kAppEntrySymbol[] = "corvane_app_entry";

struct HostContext {
    int abiVersion = kHostAbiVersion;
    QQmlEngine* engine = nullptr;
    QQuickView* view = nullptr;
    // Owned by the host; outlives the library's use of it.
    BinaryMessenger* messenger = nullptr;
};

// Runs the application's start-up inside the host's window. Returns 0 on
// success; anything else is an exit code for the host.
int startApp(HostContext* host);

// The host's messenger, once startApp has accepted the host.
BinaryMessenger* hostMessenger();

}  // namespace corvane

extern "C" {
typedef int (*CorvaneAppEntry)(corvane::HostContext* host);
}
