#include "app/app_entry.h"
#include "app/qml_modules.h"

#include <QtQuick/QQuickView>
#include <QtQml/QQmlEngine>
#include <QtCore/QUrl>

#include <cstdio>

namespace corvane {

namespace {
BinaryMessenger* gHostMessenger = nullptr;
}  // namespace

BinaryMessenger* hostMessenger()
{
    return gHostMessenger;
}

int startApp(HostContext* host)
{
    if (host == nullptr || host->abiVersion != kHostAbiVersion || host->view == nullptr ||
        host->messenger == nullptr) {
        std::fprintf(stderr, "corvane: the host and the application library do not match\n");
        return 3;
    }
    gHostMessenger = host->messenger;
    QQuickView* view = host->view;
    view->setTitle(QStringLiteral("Corvane"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    addAppQmlModule(*view->engine());
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/app/CorvaneApp.qml")));
    if (view->status() != QQuickView::Ready) {
        for (const auto& error : view->errors()) {
            std::fprintf(stderr, "corvane: %s\n", qPrintable(error.toString()));
        }
        return 4;
    }
    return 0;
}

}  // namespace corvane
