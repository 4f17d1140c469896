#include "host/main_platform_window.h"

#include "host/security_scoped_access.h"

#include <QtCore/QDebug>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>

namespace corvane::host {

namespace {

bool isQuitKey(const QKeyEvent& event)
{
    // The platform's binding where it has one; Control+Q itself where the
    // platform theme knows none (a bare X session, the offscreen platform).
    return event.matches(QKeySequence::Quit) ||
           (event.key() == Qt::Key_Q && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
}

}  // namespace

QuitKeyFilter::QuitKeyFilter(QWindow* window) : window_(window)
{
    window_->installEventFilter(this);
}

bool QuitKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::KeyPress && isQuitKey(*static_cast<QKeyEvent*>(event))) {
        // Queued: the window is not closed from inside its own key delivery.
        QWindow* window = window_;
        QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

MainPlatformWindow::MainPlatformWindow()
{
    view_.setTitle(QStringLiteral("Corvane"));
    view_.resize(1200, 800);
    view_.setMinimumSize(QSize(480, 360));
    // Closing the one window ends the program; there is no window-less state.
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

MainPlatformWindow::~MainPlatformWindow()
{
    // The channels go before the messenger they are open on.
    for (const QString& name : {kClipboardBundleChannel, kSecurityScopedAccessChannel}) {
        messenger_.setMessageHandler(name, {});
    }
}

int MainPlatformWindow::awake(CorvaneAppEntry entry)
{
    const QRect frame = view_.geometry();

    HostContext context;
    context.engine = view_.engine();
    context.view = &view_;
    context.messenger = &messenger_;
    if (const int code = entry(&context); code != 0) {
        return code;
    }
    // Attaching the content must not resize the window.
    view_.setGeometry(frame);

    registerPlatformServices(services_);
    for (const PlatformService& service : services_.services()) {
        if (!service.available) {
            qInfo().noquote() << "corvane: not available on this system:" << service.kind
                              << "(" + service.provider + ")";
        }
    }

    clipboardChannel_ = std::make_unique<MethodChannel>(messenger_, kClipboardBundleChannel);
    clipboardChannel_->setMethodCallHandler(
        [sink = &clipboard_](const MethodCall& call, MethodResult& result) {
            handleClipboardBundle(*sink, call, result);
        });
    securityScopedAccessChannel_ =
        std::make_unique<MethodChannel>(messenger_, kSecurityScopedAccessChannel);
    securityScopedAccessChannel_->setMethodCallHandler(
        [](const MethodCall& call, MethodResult& result) {
            handleSecurityScopedAccess(SecurityScopedBookmarkManager::shared(), call, result);
        });
    return 0;
}

}  // namespace corvane::host
