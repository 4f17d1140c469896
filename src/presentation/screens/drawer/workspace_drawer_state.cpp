/*
 * Backs the navigation drawer: it keeps the list of rows in step with the preferences and the sync
 * alert flag, and turns a row's key into a setting change or a running command. Preference writes
 * return to the rows through the preferences' change signal. Longer commands run as detached
 * coroutines, each taking a lifetime token before its first wait and testing it afterwards before
 * touching this object again, because the drawer may be disposed meanwhile. Backup, import and
 * sync repair share one overlay message and progress value, and the outcomes they report appear as
 * toasts.
 */
#include "presentation/screens/drawer/workspace_drawer_state.h"

#include "application/services/conversation_editor_service.h"
#include "application/services/imported_library_purge.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "application/sync_orchestration/manual_sync_outcome.h"
#include "application/sync_orchestration/sync_activity_controller.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "application/sync_orchestration/sync_resolution_state_controller.h"
#include "presentation/screens/workspace/sync_repair_dialog.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "presentation/screens/workspace/workspace_preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/cancellation.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/navigation/external_url_open_service.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/screens/drawer/cloud_legal_gate.h"
#include "presentation/screens/drawer/manual_sync_messages.h"
#include "presentation/screens/legal/legal_documents_screen_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/widgets/project_deletion_flow.h"
#include "presentation/widgets/workspace_dialogs.h"
#include "presentation/screens/workspace/workspace_view_state_switcher.h"
#include "presentation/shortcuts/workspace_shortcut_binding.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace corvane {

namespace {

// Long enough to read the two sentences.
constexpr qint64 kAccountDeletionToastMs = 7000;

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace

// The parameter is moved into c_, so the later initialisers must read c_ and not collaborators. A
// missing clock or toast controller falls back to the application-wide one.
WorkspaceDrawerState::WorkspaceDrawerState(Collaborators collaborators, QObject* parent)
    : QObject(parent),
      c_(std::move(collaborators)),
      clock_(c_.clock ? *c_.clock : Clock::system()),
      toasts_(c_.toasts ? *c_.toasts : AppToastController::instance())
{
    // The model has to exist before the signals are connected and before the first refresh, since
    // refreshRows dereferences it without a check.
    rows_ = std::make_unique<WorkspaceDrawerRowModel>();
    if (c_.workspacePreferences) {
        connect(c_.workspacePreferences, &WorkspacePreferences::changed, this, &WorkspaceDrawerState::refreshRows);
    }
    connect(this, &WorkspaceDrawerState::syncAlertsChanged, this, &WorkspaceDrawerState::refreshRows);
    refreshRows();
}

WorkspaceDrawerState::~WorkspaceDrawerState()
{
    dispose();
}

// Ending the guard turns every token handed out so far false, which is how suspended coroutines
// learn to stop. After this the drawer can still be closed but no longer opened. The destructor
// runs the same steps.
void WorkspaceDrawerState::dispose()
{
    guard_.end();
    pendingCount_.reset();
}

// Builds the whole list again from a fresh snapshot of the state instead of patching single rows.
// It can be called after any change, because apply matches old and new rows by key.
void WorkspaceDrawerState::refreshRows()
{
    WorkspaceDrawerRowInputs in;
    in.isDesktopLayout = desktopLayout_;
    in.hasSyncAlerts = hasVisibleSyncAlerts_;
    in.legalExpanded = legalExpanded_;
    in.shortcutModifierLabel = primaryShortcutModifierLabel();
    // Without a preferences object the defaults of WorkspaceDrawerRowInputs stand, for example a
    // pinned header and task notes placed "last".
    if (const WorkspacePreferences* p = c_.workspacePreferences) {
        in.showConversationDescriptions = p->showConversationDescriptions();
        in.showFullPromptByDefault = p->showFullPromptByDefault();
        in.rememberComposerSize = p->rememberComposerSize();
        in.bumpAutosaveActivity = p->bumpAutosaveActivity();
        in.setExecutingOnCopyWhenOpen = p->setExecutingOnCopyWhenOpen();
        in.pinSidebarHeader = p->pinSidebarHeader();
        in.statusSeparatorVisibility = p->statusSeparatorVisibility();
        in.prioritySeparatorVisibility = p->prioritySeparatorVisibility();
        in.taskNotesPlacement = p->taskNotesPlacementName();
        in.desktopLeftPaneWidth = p->desktopLeftPaneWidthName();
    }
    rows_->apply(workspaceDrawerRows(in));
}

void WorkspaceDrawerState::setDesktopLayout(bool desktop)
{
    if (desktopLayout_ == desktop) {
        return;
    }
    desktopLayout_ = desktop;
    emit desktopLayoutChanged();
    refreshRows();
}

// Zero covers three cases: nothing is pending, the drawer is closed so no query is watched, or the
// query has not delivered a value yet.
int WorkspaceDrawerState::pendingSyncCount() const
{
    return pendingCount_ && pendingCount_->hasValue() ? int(pendingCount_->value()) : 0;
}

// Starting or stopping the watch can itself change the number seen outside. With 3 mutations
// pending, closing drops the query, the count goes from 3 to 0, and the comparison at the end
// sends the signal. A new query without a value leaves the count at 0 and reports later through
// its own signal.
void WorkspaceDrawerState::watchPendingCount(bool watch)
{
    const int before = pendingSyncCount();
    if (!watch) {
        pendingCount_.reset();
    } else if (!pendingCount_ && c_.pendingMutations) {
        pendingCount_ = c_.pendingMutations->watchPendingOutboxMutationCount();
        connect(pendingCount_.get(), &WatchedQueryBase::changed, this, &WorkspaceDrawerState::pendingSyncCountChanged);
    }
    if (pendingSyncCount() != before) {
        emit pendingSyncCountChanged();
    }
}

void WorkspaceDrawerState::setOpen(bool open)
{
    // Only opening is refused after dispose; closing still goes through, so the open flag and the
    // count watch can be wound down.
    if (open_ == open || (open && !guard_.alive())) {
        return;
    }
    open_ = open;
    if (open) {
        // A newly opened drawer starts with "Legal" collapsed and asks
        // again whether sync alerts wait.
        legalExpanded_ = false;
        refreshRows();
        runDetached(refreshVisibleSyncAlerts(), QStringLiteral("sync alerts flag"));
    }
    // The badge's count is watched only while the drawer shows it.
    watchPendingCount(open);
    // Sent last, so that a listener finds the rows, the collapsed section and the count watch
    // already matching the new state.
    emit openChanged();
}

void WorkspaceDrawerState::openDrawer()
{
    setOpen(true);
}

void WorkspaceDrawerState::closeDrawer()
{
    setOpen(false);
}

// Entry point for a pressed row. The key is looked up in the rows currently listed, so a key whose
// row has gone does nothing. Commands go on to runCommand, while segmented rows and the selectors
// fall into the default branch and are ignored here.
void WorkspaceDrawerState::activate(const QString& key)
{
    namespace k = drawer_keys;
    const WorkspaceDrawerRow* row = rows_->find(key);
    if (!row || !guard_.alive()) {
        return;
    }
    switch (row->kind) {
    case WorkspaceDrawerRow::Kind::toggle:
        // The new value is the opposite of what the row shows, not of what is stored. That matters
        // for the two "disable" rows, whose shown value is the reverse of the preference.
        setSwitch(key, !row->checked);
        return;
    case WorkspaceDrawerRow::Kind::expandableSection:
        legalExpanded_ = !legalExpanded_;
        refreshRows();
        return;
    case WorkspaceDrawerRow::Kind::command:
        break;
    default:
        return;
    }
    // The deletion flow opens over the open drawer; every other command
    // closes it first and keeps running once it is gone.
    if (key != QLatin1String(k::deleteProject)) {
        setOpen(false);
    }
    runCommand(key);
}

// Maps a command key to its action. An unknown key does nothing, and so does a row whose opener
// callback was not supplied. Actions that take time are detached, so this returns without waiting
// for their result.
void WorkspaceDrawerState::runCommand(const QString& key)
{
    namespace k = drawer_keys;
    if (key == QLatin1String(k::deleteProject)) {
        deleteProject();
    } else if (key == QLatin1String(k::backupData)) {
        backupData();
    } else if (key == QLatin1String(k::importBackup)) {
        importBackup();
    } else if (key == QLatin1String(k::syncAccount)) {
        if (c_.openSyncAccount) {
            runDetached(c_.openSyncAccount(SyncAccountInitialMode::login), QStringLiteral("sync account"));
        }
    } else if (key == QLatin1String(k::syncNow)) {
        syncNow();
    } else if (key == QLatin1String(k::checkForUpdates)) {
        checkForUpdates();
    } else if (key == QLatin1String(k::syncAlerts)) {
        if (c_.openSyncAlerts) {
            runDetached(c_.openSyncAlerts(), QStringLiteral("sync alerts"));
        }
    } else if (key == QLatin1String(k::statusColors)) {
        if (c_.openStatusColorSettings) {
            c_.openStatusColorSettings();
        }
    } else if (key == QLatin1String(k::terms) || key == QLatin1String(k::privacy) ||
               key == QLatin1String(k::openSource)) {
        const LegalDocumentTab tab = key == QLatin1String(k::terms)     ? LegalDocumentTab::terms
                                     : key == QLatin1String(k::privacy) ? LegalDocumentTab::privacy
                                                                        : LegalDocumentTab::openSource;
        if (c_.openLegalDocuments) {
            runDetached(c_.openLegalDocuments(tab), QStringLiteral("legal documents"));
        }
    } else if (key == QLatin1String(k::accountDeletion)) {
        requestAccountDeletion();
    }
}

// Writes the preference and leaves the rows alone; they follow when the preferences signal a
// change. For the separator rows the value is inverted: pressing an unchecked "disable" row passes
// true here and stores a visibility of false.
void WorkspaceDrawerState::setSwitch(const QString& key, bool value)
{
    namespace k = drawer_keys;
    WorkspacePreferences* p = c_.workspacePreferences;
    if (!p || !guard_.alive()) {
        return;
    }
    if (key == QLatin1String(k::taskContentPreviews)) {
        p->setShowConversationDescriptions(value);
    } else if (key == QLatin1String(k::showFullPrompt)) {
        p->setShowFullPromptByDefault(value);
    } else if (key == QLatin1String(k::rememberComposerSize)) {
        p->setRememberComposerSize(value);
    } else if (key == QLatin1String(k::autosaveBumpsActivity)) {
        p->setBumpAutosaveActivity(value);
    } else if (key == QLatin1String(k::copyMovesToExecuting)) {
        p->setSetExecutingOnCopyWhenOpen(value);
    } else if (key == QLatin1String(k::pinTopHeader)) {
        p->setPinSidebarHeader(value);
    } else if (key == QLatin1String(k::disableStatusSeparator)) {
        // "Disable" on: the separators are hidden.
        p->setStatusSeparatorVisibility(!value);
    } else if (key == QLatin1String(k::disablePrioritySeparator)) {
        p->setPrioritySeparatorVisibility(!value);
    }
}

void WorkspaceDrawerState::chooseSegment(const QString& key, const QString& value)
{
    WorkspacePreferences* p = c_.workspacePreferences;
    const WorkspaceDrawerRow* row = rows_->find(key);
    // The value must be one the row itself offers, so an arbitrary string never reaches the
    // preferences. Choosing the segment that is already selected writes nothing.
    if (!p || !row || row->kind != WorkspaceDrawerRow::Kind::segmented || row->selectedSegment == value ||
        !row->segmentValues.contains(value)) {
        return;
    }
    if (key == QLatin1String(drawer_keys::leftPaneWidth)) {
        p->setDesktopLeftPaneWidthName(value);
    } else if (key == QLatin1String(drawer_keys::taskNotesPosition)) {
        p->setTaskNotesPlacementName(value);
    }
}

void WorkspaceDrawerState::toast(const QString& message, int tone)
{
    toasts_.show(message, AppToastController::defaultDurationMs, tone);
}

// Shows the overlay with a message, or hides it with nullopt. Repeating the current message
// changes nothing and keeps the progress reached so far.
void WorkspaceDrawerState::setDataOperationMessage(std::optional<QString> message)
{
    if (dataOperationMessage_ == message) {
        return;
    }
    dataOperationMessage_ = std::move(message);
    // A value outside the 0 to 1 range means that no fraction is known yet. Without this reset a
    // new operation would start at the fraction where the last one ended.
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

// The result has to be one of the three names manualUpdateDownloadUrl accepts, as it throws on
// others. Systems that are neither macOS nor Windows count as "linux".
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
    // The namespace is needed: inside the class the bare name finds this member, which hides the
    // free function of the same name.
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
    // The token is tested before self is touched, because the service holding this callback can
    // outlive the drawer. For example, 30 of 120 gives 0.25, a done value above the total is held
    // at 1.0, and a total of 0 is skipped, which avoids dividing by zero.
    options.progress = [self = this, alive = guard_.token()](qint64 done, qint64 total) {
        if (alive && self->dataOperationMessage_ && total > 0) {
            self->dataOperationProgress_ = std::clamp(double(done) / double(total), 0.0, 1.0);
            emit self->dataOperationChanged();
        }
    };
    return options;
}

// Picks a folder, writes the backup there and reports the result. It is started from the drawer's
// row and also awaited by the sync repair dialog and the account deletion flow. Both collaborators
// dereferenced here, the database and the layout, must be set.
QCoro::Task<> WorkspaceDrawerState::backupDataFromDrawer()
{
    // Taken before the first wait and kept in the coroutine's frame, so it can still be asked
    // after this object, guard included, is gone.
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
    // No folder means the picker was left without a choice, which ends the flow without a message.
    if (!folder || !alive) {
        co_return;
    }
    setDataOperationMessage(QStringLiteral("Creating backup..."));
    std::optional<AppDataBackupResult> result;
    QString failure;
    try {
        result = co_await service.createBackupInDirectory(*folder);
    } catch (const std::exception& error) {
        // The error is only noted here. Showing it needs this object, and whether that still lives
        // is checked after the block.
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

// Replaces the local library with a chosen archive, in a fixed order: pick, confirm, flush the
// editor, import, reload. Until the confirmation nothing is changed, so leaving either dialog has
// no effect.
QCoro::Task<> WorkspaceDrawerState::importBackupFromDrawer()
{
    const LifetimeToken alive = guard_.token();
    AppDataBackupOptions options = dataOperationProgressOptions();
    options.prepareImportedLibrary = purgeImportedLibraryPendingDeletes;
    AppDataBackupService service(*c_.database, *c_.layout, AppStorageManager(), clock_, options);
    // The copy lives in the coroutine's frame, so the callable stays valid while it runs even if
    // reloading takes this object down.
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
    // Shown before the flush, so the overlay already covers the wait for the editor's last writes.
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
        // This exception type marks a failure after the live database was closed. It has to be
        // caught ahead of std::exception, its base, or the flag would stay false and the reload
        // below would be missed.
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
        // Reloading comes after the toast, since the toast goes through this object and the reload
        // may replace the workspace it belongs to.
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

// Lets the user pick a project, deletes it through the editor service and, if it was the open one,
// moves to the default project. Errors while listing or deleting are reported as toasts; leaving
// the dialog ends the flow silently.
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
            // The default project is never offered, because it is where the user is sent when the
            // open project is deleted. With A as default and A, B and C listed, the dialog gets B
            // and C.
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
    // Read before the deletion, since the editor's filter may no longer name this project
    // afterwards.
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
    // Done whether or not the project was open, and before any switch, so that the view state does
    // not keep a deleted project as the previous one.
    c_.viewState->forgetPreviousProject(result->project.id);
    if (wasCurrent) {
        // Fetched again because the dialog and the deletion may have taken a long time since the
        // first lookup.
        const Project defaultProject = co_await projects->getDefaultProject();
        if (!alive) {
            co_return;
        }
        co_await c_.navigation->switchProject(defaultProject.id, true);
    }
    // Switching projects is another wait, so the token is asked once more before the toast.
    if (alive) {
        toast(QStringLiteral("Deleted ") + result->project.name + QStringLiteral("."), AppToastTone::Success);
    }
}

// Builds the address of the download page for one platform, including the running version. A
// version such as 1.4.0+12 is sent as current=1.4.0%2B12.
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
        // Thrown before anything is opened. Within openManualUpdateDownloadPage it ends the task
        // instead of leading to a "Could not open" toast.
        throw std::invalid_argument("Invalid argument (platform): must be \"linux\", \"macos\" or \"windows\"");
    }
    QString site = QString::fromLatin1(kDefaultDownloadSite);
    if (c_.preferences) {
        const auto configured = c_.preferences->getString(QString::fromLatin1(kDownloadSitePreference));
        // A preference holding only spaces counts as not set, so the default site stays in use.
        if (configured && !configured->trimmed().isEmpty()) {
            site = configured->trimmed();
        }
    }
    // The path and query set below replace any that the configured site carries, so its scheme,
    // host and port are what matter.
    QUrl url(site);
    url.setPath(page);
    // Form encoding: the "+" of the version must arrive as a plus sign.
    url.setQuery(QStringLiteral("from=app&platform=%1&current=%2")
                     .arg(platform, QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(kAppVersion)))),
                 QUrl::StrictMode);
    return url;
}

// The platform is taken by value: a coroutine may resume after its caller's string is gone, and a
// reference would then dangle.
QCoro::Task<> WorkspaceDrawerState::openManualUpdateDownloadPage(QString platform)
{
    const QUrl url = manualUpdateDownloadUrl(platform);
    const QString address = url.toString(QUrl::FullyEncoded);
    const LifetimeToken alive = guard_.token();
    const ExternalUrlOpenService desktop(std::make_shared<PlatformExternalUrlOpener>());
    // The fallback opener is a local of this coroutine, so the reference stays valid across the
    // wait whichever of the two is chosen.
    const ExternalUrlOpenService& opener = c_.externalUrls ? *c_.externalUrls : desktop;
    const ExternalUrlOpenResult result = co_await opener.open(url);
    if (alive && !result.opened) {
        toast(QStringLiteral("Could not open ") + address + QStringLiteral("."), AppToastTone::Error);
    }
    co_return;
}

// Not a coroutine itself: it gathers the services and hands back the gate's task. Callers that get
// false stop without a message of their own, as the denial text was given to the gate.
QCoro::Task<bool> WorkspaceDrawerState::ensureCloudLegalAccess(QString denialText)
{
    // Since toasts_ is a reference, its address is that of the controller and not of a member, so
    // it does not depend on this object's lifetime.
    CloudLegalGateServices gate{
        .legalCloud = c_.legalCloud,
        .localLegal = c_.localLegal,
        .session = c_.session,
        .legalPage = c_.legalPage,
        .toasts = &toasts_,
    };
    return ensureCloudLegalAccessForUserAction(std::move(gate), guard_.token(), std::move(denialText));
}

// Runs one manual sync after the legal check, then either reports it with a toast or, when the
// library needs a decision, opens the resolution dialog.
QCoro::Task<> WorkspaceDrawerState::syncNowFromUserAction()
{
    const LifetimeToken alive = guard_.token();
    // The shared pointer keeps the service alive through the run even if the drawer and its
    // collaborators go away meanwhile.
    std::shared_ptr<ManualSyncService> sync = c_.manualSync;
    // In flight from the legal check until the outcome is in, also when the run fails.
    SyncRunTicket run = c_.syncActivity ? c_.syncActivity->begin() : SyncRunTicket();
    const bool allowed = co_await ensureCloudLegalAccess(QStringLiteral("Legal terms must be accepted before syncing."));
    if (!allowed || !alive) {
        co_return;
    }
    ManualSyncOutcome outcome;
    if (sync) {
        outcome = co_await sync->syncNow();
    } else {
        // No sync service at all (a screen driven alone): nothing can sync.
        outcome.resultDisposition = SyncOrchestratorResultDisposition::blockedNotConfigured;
        outcome.pullDisposition = ForegroundSyncPullDisposition::skippedNotConfigured;
    }
    // Ended before the lifetime check and before any dialog; otherwise sync would be shown as
    // running for as long as the resolution dialog stays open.
    run.end();
    if (!alive) {
        co_return;
    }
    runDetached(refreshVisibleSyncAlerts(), QStringLiteral("sync alerts flag"));
    using D = SyncOrchestratorResultDisposition;
    // Generic so that one test serves the push and the pull result, whichever enum each optional
    // holds. An empty optional counts as no mismatch.
    const auto mismatch = [](const auto& disposition) {
        return disposition && *disposition == std::decay_t<decltype(*disposition)>::blockedGenerationMismatch;
    };
    std::optional<LibraryResolutionReason> reason;
    // The source choice is tested first and wins over a generation mismatch. A run whose overall
    // result asks for nothing, but whose pull was blocked by a mismatch, still leads to recovery.
    if (outcome.resultDisposition == D::needsSourceChoice) {
        reason = LibraryResolutionReason::sourceChoice;
    } else if (outcome.resultDisposition == D::needsSyncRecovery || mismatch(outcome.pushDisposition)
               || mismatch(outcome.pullDisposition)) {
        reason = LibraryResolutionReason::syncRecovery;
    }
    if (!reason) {
        toast(manualSyncOutcomeMessage(outcome), manualSyncOutcomeTone(outcome));
        co_return;
    }
    LibraryResolutionContext context;
    // A recorded pending state takes precedence. Otherwise the context is put together from this
    // run's outcome, with the account's address if there is a session.
    if (c_.syncResolution && c_.syncResolution->pendingState()) {
        context = libraryResolutionContextFrom(*c_.syncResolution->pendingState());
    } else {
        context = {.localContent = outcome.localContent, .syncState = outcome.syncState};
        if (c_.session) {
            context.accountEmail = c_.session->userEmail();
        }
    }
    co_await showLibraryResolutionDialog(*reason, context);
}

void WorkspaceDrawerState::openPausedSyncResolution()
{
    runDetached(openPausedSyncResolutionFromBanner(), QStringLiteral("resolve sync"));
}

QCoro::Task<> WorkspaceDrawerState::openPausedSyncResolutionFromBanner()
{
    if (!c_.syncResolution || !c_.syncResolution->pendingState()) {
        co_return;
    }
    // Copied, because the controller may change or drop its pending state while the dialog is
    // open.
    const SyncResolutionState state = *c_.syncResolution->pendingState();
    const LibraryResolutionReason reason = state.reason == SyncResolutionStateReason::sourceChoice
                                               ? LibraryResolutionReason::sourceChoice
                                               : LibraryResolutionReason::syncRecovery;
    co_await showLibraryResolutionDialog(reason, libraryResolutionContextFrom(state));
}

QCoro::Task<> WorkspaceDrawerState::showLibraryResolutionDialog(LibraryResolutionReason reason,
                                                                LibraryResolutionContext context)
{
    const LifetimeToken alive = guard_.token();
    if (!c_.dialogs) {
        co_return;
    }
    // Offered only where the run would take it: a library with something in it.
    const bool offerUseLocal = !context.localContent || context.localContent->hasSyncRelevantData();
    // Unknown local content still gets the offer; it is withdrawn only when the content is known
    // and holds nothing relevant to sync.
    auto request = std::make_unique<SyncRepairDialogRequest>(reason, context, offerUseLocal);
    const std::optional<QVariant> chosen = co_await WorkspaceDialogHost::open(c_.dialogs, std::move(request));
    // A dismissed dialog or an answer that is not a number ends here, so the cast below works only
    // on a value that converts to int.
    if (!alive || !chosen || !chosen->isValid() || !chosen->canConvert<int>()) {
        co_return;
    }
    switch (static_cast<SyncRepairDialogAction>(chosen->toInt())) {
    case SyncRepairDialogAction::useLocalLibraryAsCloud:
        co_await useLocalLibraryAsCloudFromDrawer();
        break;
    case SyncRepairDialogAction::replaceLibraryFromCloud:
        co_await replaceLibraryFromCloudFromDrawer();
        break;
    case SyncRepairDialogAction::createBackup:
        co_await backupDataFromDrawer();
        break;
    case SyncRepairDialogAction::keepWorkingOffline:
        toasts_.show(QStringLiteral("Sync is paused. Use Sync Now when you are ready to resolve it."), 10'000,
                     AppToastTone::Info);
        break;
    }
}

QCoro::Task<> WorkspaceDrawerState::useLocalLibraryAsCloudFromDrawer()
{
    return runRepair(static_cast<int>(SyncOrchestratorResolutionAction::useLocalAsCloud));
}

QCoro::Task<> WorkspaceDrawerState::replaceLibraryFromCloudFromDrawer()
{
    return runRepair(static_cast<int>(SyncOrchestratorResolutionAction::replaceLocalFromCloud));
}

// Runs the sync orchestrator with one of the two repair actions, passed as its integer value. The
// action decides the overlay text, the wording of errors and what is refreshed at the end.
QCoro::Task<> WorkspaceDrawerState::runRepair(int actionValue)
{
    const auto action = static_cast<SyncOrchestratorResolutionAction>(actionValue);
    const bool fromCloud = action == SyncOrchestratorResolutionAction::replaceLocalFromCloud;
    const LifetimeToken alive = guard_.token();
    std::function<void()> reload = c_.reloadLocalData;
    setDataOperationMessage(fromCloud ? QStringLiteral("Downloading cloud library...")
                                      : QStringLiteral("Repairing sync..."));
    const SyncOrchestratorRequest request{.trigger = SyncOrchestratorTrigger::resolutionAction,
                                          .resolutionAction = action};
    std::optional<SyncOrchestratorRunResult> result;
    QString failure;
    try {
        if (!c_.runSync) {
            // Thrown inside the try block, so a missing sync function ends in the same error toast
            // as a failed run.
            throw std::logic_error("Sync is not configured.");
        }
        result = co_await c_.runSync(request);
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
        toast((fromCloud ? QStringLiteral("Unable to replace this library from cloud: ")
                         : QStringLiteral("Unable to repair sync: "))
                  + failure,
              AppToastTone::Error);
        co_return;
    }
    if (result->disposition == SyncOrchestratorResultDisposition::failed) {
        co_return;
    }
    // Only this direction changes local data, so only it reloads the workspace. Sending the local
    // library to the cloud leaves the local data in place and just asks again about sync alerts.
    if (fromCloud) {
        toast(QStringLiteral("Replaced this library from cloud."), AppToastTone::Success);
        if (reload) {
            reload();
        }
        co_return;
    }
    runDetached(refreshVisibleSyncAlerts(), QStringLiteral("sync alerts flag"));
    toast(QStringLiteral("Cloud data was replaced with this local library."), AppToastTone::Success);
}

QCoro::Task<> WorkspaceDrawerState::refreshVisibleSyncAlerts()
{
    const LifetimeToken alive = guard_.token();
    // Numbers each request so that only the newest may set the flag. If request 5 is still waiting
    // when request 6 starts, the answer to 5 finds the counter at 6 and is dropped, however late
    // it arrives.
    const int generation = ++syncAlertRefreshGeneration_;
    // Starting from the current value means that a missing or failing check leaves the flag as it
    // was.
    bool visible = hasVisibleSyncAlerts_;
    if (c_.checkSyncAlerts) {
        // The copy keeps the callable, with whatever it captured, alive in this frame while its
        // task is suspended.
        std::function<QCoro::Task<bool>()> check = c_.checkSyncAlerts;
        try {
            visible = co_await check();
        } catch (const std::exception& e) {
            AppLogger::instance().warning(QStringLiteral("could not read the sync alerts"), QStringLiteral("sync"),
                                          {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
        }
    }
    if (!alive || generation != syncAlertRefreshGeneration_ || visible == hasVisibleSyncAlerts_) {
        co_return;
    }
    // Set before the signal, because refreshRows is connected to it and reads the flag.
    hasVisibleSyncAlerts_ = visible;
    emit syncAlertsChanged();
}

// Takes the person through session check, legal check, introduction and final confirmation before
// anything is requested. Leaving at either dialog changes nothing.
QCoro::Task<> WorkspaceDrawerState::requestAccountDeletionFromDrawer()
{
    const LifetimeToken alive = guard_.token();
    // The session and the access state belong to the storage scope; signing
    // out may lock the library and take this workspace down meanwhile.
    QPointer<AuthSessionManager> session(c_.session);
    if (!session || !session->hasRuntimeSession()) {
        toast(QStringLiteral("Log in before requesting account deletion."), AppToastTone::Error);
        co_return;
    }
    const bool allowed = co_await ensureCloudLegalAccess(
        QStringLiteral("Legal terms must be accepted before requesting account deletion."));
    if (!allowed || !alive) {
        co_return;
    }
    const AccountDeletionIntroChoice::Value choice = co_await showAccountDeletionIntroDialog(c_.dialogs);
    if (!alive || choice == AccountDeletionIntroChoice::cancel) {
        co_return;
    }
    // Ends after the backup instead of going on to the request; the person has to start the
    // deletion again from the drawer.
    if (choice == AccountDeletionIntroChoice::backupFirst) {
        co_await backupDataFromDrawer();
        co_return;
    }
    QPointer<LibraryAccessController> access(c_.libraryAccess);
    // The recheck may lock the library and take this workspace down; the
    // toast controller outlives it, so the outcome still reaches the person.
    AppToastController* toasts = &toasts_;
    const bool confirmed = co_await showAccountDeletionFinalConfirmationDialog(c_.dialogs);
    if (!alive || !confirmed) {
        co_return;
    }
    // Each step only after the one before it succeeded: a refused request
    // leaves the person signed in.
    std::optional<QString> failure;
    try {
        // The pointer turns null when the session manager is destroyed, so it is checked again
        // after each wait that comes before another use. A vanished session counts as a
        // cancellation and ends silently.
        if (!session) {
            throw OperationCancelledError();
        }
        co_await session->requestAccountDeletion();
        if (!session) {
            throw OperationCancelledError();
        }
        co_await session->clearSession();
        // Skipped when no access controller was given or it has gone meanwhile; the request then
        // still counts as successful.
        if (access) {
            co_await access->recheck();
        }
    } catch (const OperationCancelledError&) {
        co_return;
    } catch (const AuthApiException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // From here on only locals are used, because this object may already be gone. That is why
    // toast(), which goes through a member, is not called.
    if (failure) {
        toasts->show(QStringLiteral("Unable to request account deletion: ") + *failure,
                     AppToastController::defaultDurationMs, AppToastTone::Error);
        co_return;
    }
    toasts->show(QStringLiteral("Account deletion requested. Sync access is disabled while the request is pending."),
                 kAccountDeletionToastMs, AppToastTone::Success);
}

}  // namespace corvane
