// The one door between the host program and the application library: the host
// builds the window and the UI engine, then hands them to the library's entry.
#pragma once

class QQmlEngine;
class QQuickView;

namespace corvane {

inline constexpr int kHostAbiVersion = 1;
inline constexpr char kAppEntrySymbol[] = "corvane_app_entry";

struct HostContext {
    int abiVersion = kHostAbiVersion;
    QQmlEngine* engine = nullptr;
    QQuickView* view = nullptr;
};

// Runs the application's start-up inside the host's window. Returns 0 on
// success; anything else is an exit code for the host.
int startApp(HostContext* host);

}  // namespace corvane

extern "C" {
typedef int (*CorvaneAppEntry)(corvane::HostContext* host);
}
