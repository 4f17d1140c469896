#include "presentation/screens/drawer/workspace_drawer_state.h"

#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/manual_sync_outcome.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/navigation/external_url_open_service.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/screens/drawer/manual_sync_messages.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/widgets/project_deletion_flow.h"
#include "presentation/widgets/workspace_dialogs.h"
#include "presentation/screens/workspace/workspace_view_state_switcher.h"
#include "presentation/shortcuts/workspace_shortcut_binding.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrlQuery>

#include <algorithm>
#include <stdexcept>

namespace corvane {

namespace {

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace

WorkspaceDrawerState::WorkspaceDrawerState(Collaborators collaborators, QObject* parent)
    : QObject(parent),
      c_(std::move(collaborators)),
      clock_(c_.clock ? *c_.clock : Clock::system()),
      toasts_(c_.toasts ? *c_.toasts : AppToastController::instance())
{
    if (!c_.manualSync) {
        c_.manualSync = std::make_shared<NotConfiguredManualSyncService>();
    }
}

WorkspaceDrawerState::~WorkspaceDrawerState()
{
    dispose();
}

void WorkspaceDrawerState::dispose()
{
    guard_.end();
}

void WorkspaceDrawerState::toast(const QString& message, int tone)
{
    toasts_.show(message, AppToastController::defaultDurationMs, tone);
}

void WorkspaceDrawerState::setDataOperationMessage(std::optional<QString> message)
{
    if (dataOperationMessage_ == message) {
        return;
    }
    dataOperationMessage_ = std::move(message);
    dataOperationProgress_ = -1;
    emit dataOperationChanged();
}

void WorkspaceDrawerState::backupData()
{
    runDetached(backupDataFromDrawer(), QStringLiteral("backup"));
}

void WorkspaceDrawerState::importBackup()
{
    runDetached(importBackupFromDrawer(), QStringLiteral("backup import"));
}

void WorkspaceDrawerState::deleteProject()
{
    runDetached(deleteProjectFromDrawer(), QStringLiteral("delete project"));
}

void WorkspaceDrawerState::checkForUpdates()
{
    runDetached(openManualUpdateDownloadPage(updatePlatform()), QStringLiteral("check for updates"));
}

QString WorkspaceDrawerState::updatePlatform()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QString WorkspaceDrawerState::primaryShortcutModifierLabel()
{
    return corvane::primaryShortcutModifierLabel(currentShortcutPlatform());
}

void WorkspaceDrawerState::syncNow()
{
    runDetached(syncNowFromUserAction(), QStringLiteral("sync now"));
}

void WorkspaceDrawerState::requestAccountDeletion()
{
    runDetached(requestAccountDeletionFromDrawer(), QStringLiteral("account deletion"));
}

AppDataBackupOptions WorkspaceDrawerState::dataOperationProgressOptions()
{
    // The fraction reaches the overlay only while it shows and the screen lives.
    AppDataBackupOptions options;
    options.progress = [self = this, alive = guard_.token()](qint64 done, qint64 total) {
        if (alive && self->dataOperationMessage_ && total > 0) {
            self->dataOperationProgress_ = std::clamp(double(done) / double(total), 0.0, 1.0);
            emit self->dataOperationChanged();
        }
    };
    return options;
}

QCoro::Task<> WorkspaceDrawerState::backupDataFromDrawer()
{
    const LifetimeToken alive = guard_.token();
    const AppDataBackupOptions options = dataOperationProgressOptions();
    // The service lives in this frame: a backup outlives the screen and
    // still completes, unseen.
    AppDataBackupService service(*c_.database, *c_.layout, AppStorageManager(), clock_, options);
    std::optional<QString> folder;
    try {
        folder = co_await service.pickBackupDestinationDirectory();
    } catch (const std::exception& error) {
        // A picker that cannot be shown is said, not swallowed.
        if (alive) {
            toast(QStringLiteral("Unable to backup app data: ") + errorText(error), AppToastTone::Error);
        }
        co_return;
    }
    if (!folder || !alive) {
        co_return;
    }
    setDataOperationMessage(QStringLiteral("Creating backup..."));
    std::optional<AppDataBackupResult> result;
    QString failure;
    try {
        result = co_await service.createBackupInDirectory(*folder);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!alive) {
        co_return;
    }
    if (dataOperationMessage_) {
        setDataOperationMessage(std::nullopt);
    }
    if (!result) {
        toast(QStringLiteral("Unable to backup app data: ") + failure, AppToastTone::Error);
        co_return;
    }
    toast(QStringLiteral("Created ") + result->fileName + QStringLiteral("."), AppToastTone::Success);
}

QCoro::Task<> WorkspaceDrawerState::importBackupFromDrawer()
{
    const LifetimeToken alive = guard_.token();
    const AppDataBackupOptions options = dataOperationProgressOptions();
    AppDataBackupService service(*c_.database, *c_.layout, AppStorageManager(), clock_, options);
    std::function<void()> reload = c_.reloadLocalData;
    ConversationEditorService* editor = c_.editor;

    std::optional<QString> archive;
    try {
        archive = co_await service.pickBackupArchiveFile();
    } catch (const std::exception& error) {
        if (alive) {
            toast(QStringLiteral("Unable to choose backup file: ") + errorText(error), AppToastTone::Error);
        }
        co_return;
    }
    if (!archive || !alive) {
        co_return;
    }
    const bool confirmed = co_await showImportBackupConfirmationDialog(c_.dialogs);
    if (!alive || !confirmed) {
        co_return;
    }
    setDataOperationMessage(QStringLiteral("Importing data..."));
    // What the user typed last is written before the library is replaced.
    co_await editor->flushPendingWork();
    if (!alive) {
        co_return;
    }
    std::optional<AppDataImportResult> result;
    QString failure;
    bool databaseClosed = false;
    try {
        result = co_await service.importBackupArchive(*archive);
    } catch (const AppDataImportException& error) {
        failure = errorText(error);
        databaseClosed = true;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!alive) {
        co_return;
    }
    if (dataOperationMessage_) {
        setDataOperationMessage(std::nullopt);
    }
    if (result) {
        toast(QStringLiteral("Imported ") + result->fileName + QStringLiteral("."), AppToastTone::Success);
        if (reload) {
            reload();
        }
        co_return;
    }
    toast(QStringLiteral("Unable to import backup: ") + failure, AppToastTone::Error);
    // Once the live database was closed, the workspace must not keep it.
    if (databaseClosed && reload) {
        reload();
    }
}

QCoro::Task<> WorkspaceDrawerState::deleteProjectFromDrawer()
{
    const LifetimeToken alive = guard_.token();
    ProjectRepository* projects = c_.projects;
    ConversationEditorService* editor = c_.editor;
    std::vector<Project> candidates;
    try {
        const Project defaultProject = co_await projects->getDefaultProject();
        const std::vector<Project> listed = co_await projects->listProjects();
        for (const Project& project : listed) {
            if (project.id != defaultProject.id) {
                candidates.push_back(project);
            }
        }
    } catch (const std::exception& error) {
        if (alive) {
            toast(QStringLiteral("Unable to delete project: ") + errorText(error), AppToastTone::Error);
        }
        co_return;
    }
    if (!alive) {
        co_return;
    }
    const std::optional<Project> chosen = co_await showProjectDeletionFlow(c_.dialogs, candidates);
    if (!alive || !chosen) {
        co_return;
    }
    const QString chosenId = chosen->id;
    const bool wasCurrent = editor->projectFilterId() == chosenId;
    std::optional<ProjectDeletionResult> result;
    try {
        result = co_await editor->deleteProject(chosenId);
    } catch (const std::exception& error) {
        if (alive) {
            toast(QStringLiteral("Unable to delete project: ") + errorText(error), AppToastTone::Error);
        }
        co_return;
    }
    if (!alive || !result) {
        co_return;
    }
    c_.viewState->forgetPreviousProject(result->project.id);
    if (wasCurrent) {
        const Project defaultProject = co_await projects->getDefaultProject();
        if (!alive) {
            co_return;
        }
        co_await c_.navigation->switchProject(defaultProject.id, true);
    }
    if (alive) {
        toast(QStringLiteral("Deleted ") + result->project.name + QStringLiteral("."), AppToastTone::Success);
    }
}

QUrl WorkspaceDrawerState::manualUpdateDownloadUrl(const QString& platform) const
{
    QString page;
    if (platform == QLatin1String("macos")) {
        page = QStringLiteral("/download-macos.html");
    } else if (platform == QLatin1String("windows")) {
        page = QStringLiteral("/download-windows.html");
    } else if (platform == QLatin1String("linux")) {
        page = QStringLiteral("/download-linux.html");
    } else {
        throw std::invalid_argument("Invalid argument (platform): must be \"linux\", \"macos\" or \"windows\"");
    }
    QString site = QString::fromLatin1(kDefaultDownloadSite);
    if (c_.preferences) {
        const auto configured = c_.preferences->getString(QString::fromLatin1(kDownloadSitePreference));
        if (configured && !configured->trimmed().isEmpty()) {
            site = configured->trimmed();
        }
    }
    QUrl url(site);
    url.setPath(page);
    // Form encoding: the "+" of the version must arrive as a plus sign.
    url.setQuery(QStringLiteral("from=app&platform=%1&current=%2")
                     .arg(platform, QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(kAppVersion)))),
                 QUrl::StrictMode);
    return url;
}

QCoro::Task<> WorkspaceDrawerState::openManualUpdateDownloadPage(QString platform)
{
    const QUrl url = manualUpdateDownloadUrl(platform);
    const QString address = url.toString(QUrl::FullyEncoded);
    const LifetimeToken alive = guard_.token();
    const ExternalUrlOpenService desktop(std::make_shared<PlatformExternalUrlOpener>());
    const ExternalUrlOpenService& opener = c_.externalUrls ? *c_.externalUrls : desktop;
    const ExternalUrlOpenResult result = co_await opener.open(url);
    if (alive && !result.opened) {
        toast(QStringLiteral("Could not open ") + address + QStringLiteral("."), AppToastTone::Error);
    }
    co_return;
}

QCoro::Task<> WorkspaceDrawerState::syncNowFromUserAction()
{
    const LifetimeToken alive = guard_.token();
    // No legal gate without a cloud: nothing leaves the device.
    std::shared_ptr<ManualSyncService> sync = c_.manualSync;
    const ManualSyncOutcome outcome = co_await sync->syncNow();
    if (!alive) {
        co_return;
    }
    toast(manualSyncOutcomeMessage(outcome), manualSyncOutcomeTone(outcome));
}

QCoro::Task<> WorkspaceDrawerState::requestAccountDeletionFromDrawer()
{
    if (!c_.session || !c_.session->hasRuntimeSession()) {
        toast(QStringLiteral("Log in before requesting account deletion."), AppToastTone::Error);
        co_return;
    }
    // A signed-in session needs the cloud account service, which this build
    // does not have; the stand-in session is never signed in.
    co_return;
}

}  // namespace corvane
