#include "app/app_entry.h"
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/toolkit_log_routing.h"
#include "core/utils/app_logger.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/secure_value_store.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/backup/quick_file_chooser.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "infrastructure/storage/app_storage_manager.h"
#include "infrastructure/storage/quick_folder_chooser.h"
#include "infrastructure/storage/local_new_install_reset_service.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickView>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

namespace corvane {

namespace {
BinaryMessenger* gHostMessenger = nullptr;

// What the start-up leaves behind for the rest of the process: the app scope
// and the shell, released with the application object after the window.
class AppRuntime : public QObject {
public:
    explicit AppRuntime(QObject* parent)
        : QObject(parent), shell(scope, [] { return loadConfiguredAppStorageLayout(); })
    {
    }
    AppScope scope;
    CorvaneAppShell shell;
};

struct StartUpOutcome {
    bool finished = false;
    bool rootViewStarted = false;
};

// A reset asked for by the marker file runs before the log file exists,
// since the reset deletes the log folder.
QCoro::Task<> applyPendingNewInstallReset()
{
    PreferencesStore preferences(PreferencesStore::defaultFilePath());
    PlatformSecureValueStore secrets;
    LocalNewInstallResetService reset(applicationSupportDirectoryPath(), preferences, secrets);
    co_await reset.applyPendingResetIfPresent();
}

QCoro::Task<> startUp(QPointer<QQuickView> view)
{
    co_await applyPendingNewInstallReset();
    co_await AppLogger::instance().initialize();
    if (!view) {
        throw std::runtime_error("The window closed during start-up");
    }
    routeQtMessagesToLog(AppLogger::instance());
    routeQmlWarningsToLog(*view->engine(), AppLogger::instance());

    auto* runtime = new AppRuntime(QCoreApplication::instance());
    view->setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(&runtime->shell)}});
    addAppQmlModule(*view->engine());
    view->setSource(QUrl(QString::fromLatin1(kRootViewUrl)));
    if (view->status() != QQuickView::Ready) {
        QString text;
        for (const auto& error : view->errors()) {
            text += error.toString() + QLatin1Char('\n');
        }
        throw std::runtime_error("The application view could not be loaded: " + text.trimmed().toStdString());
    }
    // The backup and import pickers show over this window.
    AppStorageManager::setDefaultFolderChooser(makeQuickFolderChooser(view->engine(), view));
    AppDataBackupService::setDefaultFileChooser(makeQuickFileChooser(view->engine(), view));
    runtime->shell.start();
}

// The one guard around the start-up: whatever escapes is logged as an
// unhandled error (on the console while the log file is not open yet).
QCoro::Task<> guardedStartUp(QPointer<QQuickView> view, std::shared_ptr<StartUpOutcome> outcome)
{
    try {
        co_await startUp(view);
        outcome->rootViewStarted = true;
    } catch (...) {
        AppLogger::instance().error(QStringLiteral("unhandled zone error"), QStringLiteral("app"),
                                    AppLogValue::fromException(std::current_exception()));
    }
    outcome->finished = true;
}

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

    // The host shows the window when this returns, so the root view is in
    // place first: the window never opens blank.
    auto outcome = std::make_shared<StartUpOutcome>();
    auto running = guardedStartUp(QPointer<QQuickView>(view), outcome);
    QEventLoop loop;
    while (!outcome->finished) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!outcome->rootViewStarted) {
        // The reason is in the log.
        QCoro::waitFor(AppLogger::instance().flush());
        std::fprintf(stderr, "corvane: start-up failed; see the log\n");
        return 4;
    }
    return 0;
}

}  // namespace corvane
