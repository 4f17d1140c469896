// The editing core behind the workspace: which task is selected, which
// prompt the composer edits, the composer's text model and undo histories,
// the 400 ms autosave, the 2 s sync checkpoint and full-text refresh, and
// the commands that change the library. Change-notifying: views re-read its
// state after changed().
#pragma once

#include "application/services/app_lifecycle_events.h"
#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_store.h"
#include "application/services/dialog_edit_history.h"
#include "application/services/editor_context.h"
#include "application/services/foreground_auto_sync_dispatcher.h"
#include "application/services/local_delete_purge_service.h"
#include "core/utils/clock.h"
#include "core/utils/debounce_timer.h"
#include "core/utils/lifetime_guard.h"
#include "core/utils/single_flight.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/storage/attachment_storage_service.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class IdGenerator;

// The seed of new drafts: the snippets flagged for new prompts.
struct InitialSnippetComposition {
    QStringList snippetTexts;
    QString copyText() const { return snippetTexts.join(QLatin1Char('\n')); }
    QString newTaskSeedText() const
    {
        return snippetTexts.isEmpty() ? QString() : QStringLiteral("\n\n") + copyText();
    }
    // Texts with "\r\n" unified and trimmed; blank ones dropped.
    static InitialSnippetComposition compose(const QStringList& texts);
};

struct ProjectDeletionResult {
    Project project;
};

// How a flush writes. A command that saves the text itself flushes first
// without the checkpoint and the activity mutation, which it records.
struct EditorFlushOptions {
    bool suppressDialogSyncCheckpoint = false;
    bool syncActivityMutation = true;
};

struct ConversationSelectionOptions {
    // A new draft starts with the snippets flagged for new prompts.
    bool seedIncludedSnippets = false;
};

class ConversationEditorService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedConversationId READ selectedConversationIdText NOTIFY changed)
    Q_PROPERTY(QString dialogId READ dialogIdText NOTIFY changed)
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY changed)
    Q_PROPERTY(bool isInitializing READ isInitializing NOTIFY changed)
    Q_PROPERTY(QString saveErrorMessage READ saveErrorMessage NOTIFY changed)
    Q_PROPERTY(corvane::ComposerTextController* composerController READ composerController CONSTANT)
public:
    static constexpr qint64 autosaveDelayMs = 400;
    static constexpr qint64 dialogSyncCheckpointDelayMs = 2000;
    static constexpr qint64 dialogIndexSyncDelayMs = 2000;
    // The save error while the open prompt no longer exists (a sync removed it).
    static constexpr const char* removedDialogSaveMessage =
        "This prompt was deleted on another device, so this text was not saved. Copy it to keep it.";

    struct Collaborators {
        AppDatabase* db = nullptr;
        IdGenerator* ids = nullptr;
        const Clock* clock = nullptr;
        TimerFactory* timers = nullptr;
        ForegroundAutoSyncDispatcher* dispatcher = nullptr;
        // Deletes stored attachment files after their rows are gone (may be empty).
        LocalDeletePurgeService::FileDeleter deleteStoredFiles;
        // The library's attachment store; attaching fails without it. It must
        // outlive the service (the storage scope's).
        AttachmentStorageService* attachmentFiles = nullptr;
        // The application's lifecycle (the app scope's); the editor flushes
        // when the application leaves the foreground and writes what is
        // pending synchronously when it is detached. It must outlive the service.
        AppLifecycleEvents* lifecycle = nullptr;
    };

    explicit ConversationEditorService(Collaborators collaborators, QObject* parent = nullptr);
    ~ConversationEditorService() override;

    // --- state read by the views -------------------------------------------------
    const std::optional<QString>& selectedConversationId() const { return selectedConversationId_; }
    const std::optional<QString>& projectFilterId() const { return projectFilterId_; }
    const std::optional<QString>& requestedDialogId() const { return requestedDialogId_; }
    const std::optional<EditorContext>& context() const { return context_; }
    bool isInitialized() const { return isInitialized_; }
    bool isInitializing() const { return isInitializing_; }
    bool isDisposed() const { return isDisposed_; }
    ComposerTextController* composerController() { return &composer_; }
    const std::optional<ConversationRevealSignal>& revealSignal() const { return revealSignal_; }
    QStringList currentTagNames() const { return tagNames_; }
    qint64 attachmentCount() const { return attachmentCount_; }
    // The message of the last failed autosave, empty once a save succeeds.
    const QString& saveErrorMessage() const { return saveErrorMessage_; }
    // The dialog awaiting a sync checkpoint or a full-text refresh, if any.
    const std::optional<QString>& pendingDialogSyncCheckpointId() const { return pendingCheckpointId_; }
    const std::optional<QString>& pendingDialogIndexSyncId() const { return pendingIndexSyncId_; }

    // --- selection ---------------------------------------------------------------
    QCoro::Task<> initialize();
    QCoro::Task<> selectConversation(QString conversationId, std::optional<QString> dialogId = std::nullopt,
                                     ConversationSelectionOptions options = {});
    QCoro::Task<> openDialogForEditing(QString dialogId);
    QCoro::Task<> startNewDialogInSelectedConversation();
    QCoro::Task<> createConversation(qint64 priority);
    QCoro::Task<QString> createConversationWithoutSelection(qint64 priority);
    QCoro::Task<> resetSelectedConversationView();
    void setProjectFilter(std::optional<QString> projectId);

    // --- autosave ----------------------------------------------------------------
    QCoro::Task<> flush(EditorFlushOptions options = {});
    void setBumpAutosaveActivity(bool enabled);

    // --- undo --------------------------------------------------------------------
    void undoComposer();
    void redoComposer();
    void moveComposerCaretTo(int offset);
    void selectComposerTextRange(TextRange range);
    bool canUndoComposer() const;
    // Whether the prompt's undo history is still held (it goes with the prompt).
    bool keepsEditHistory(const QString& dialogId) const { return histories_.contains(dialogId); }

    // --- versions, tags, snippets --------------------------------------------------
    QCoro::Task<> saveVersion();
    QCoro::Task<> replaceCurrentTags(QStringList names);
    QCoro::Task<> removeTagFromDialog(QString dialogId, QString tagName);
    QCoro::Task<> insertSnippet(QString snippetId);
    QCoro::Task<InitialSnippetComposition> loadInitialSnippetComposition();
    std::unique_ptr<WatchedQuery<bool>> watchHasInitialSnippets();
    QCoro::Task<> ensureActiveDialogExistsForAttachmentImport();

    // --- attachments -------------------------------------------------------------
    // Dropped file paths: each named after its last path segment, "drag_drop".
    QCoro::Task<> attachPaths(QStringList paths);
    // Copies every source into the attachment store, then writes all their
    // rows in one transaction; when a copy or the write fails, the files of
    // this call are deleted again and no row is left.
    QCoro::Task<> attachSources(std::vector<AttachmentImportSource> sources);
    // Removes the row (and the prompt when nothing is left in it), then,
    // once that has committed, the stored file.
    QCoro::Task<> removeAttachment(QString attachmentId);

    // --- deletes -----------------------------------------------------------------
    QCoro::Task<> deleteDialog(QString dialogId);
    QCoro::Task<> deleteConversation(QString conversationId);
    QCoro::Task<std::optional<ProjectDeletionResult>> deleteProject(QString projectId);
    // Drops the undo histories of prompts that are no longer in the library
    // (a sync removed them); the edited prompt keeps its own. The workspace
    // calls it when a sync run ends.
    QCoro::Task<> forgetRemovedDialogs();

    // --- statuses, attributes, order ---------------------------------------------
    QCoro::Task<> setDialogStatus(QString dialogId, QString status);
    QCoro::Task<> setAllDialogsStatus(QString conversationId, QString status);
    QCoro::Task<> setConversationStatus(QString conversationId, QString status);
    QCoro::Task<> setConversationPriority(QString conversationId, qint64 priority);
    QCoro::Task<> togglePinnedForConversation(QString conversationId);
    QCoro::Task<> setConversationTaskNotes(QString conversationId, QString notes);
    QCoro::Task<> renameConversation(QString conversationId, QString title);
    QCoro::Task<> renameSelectedConversation(QString title);
    QCoro::Task<> moveConversationToProject(QString conversationId, QString projectId);
    QCoro::Task<> moveDialogUp(QString dialogId);
    QCoro::Task<> moveDialogDown(QString dialogId);

    // --- lifecycle ---------------------------------------------------------------
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Writes everything pending now: autosave, sync checkpoint, full-text refresh.
    QCoro::Task<> flushPendingWork();
    // Before the library is replaced (backup import, wipe, reset) or the
    // scope is torn down: writes what is pending, then writes nothing more.
    QCoro::Task<> closeForLibraryReplacement();
    // Ends the service. Pending typing is still handed to the database (its
    // jobs run before the database closes) unless writes were closed.
    void dispose();

signals:
    void changed();
    // An autosave failed; sent once until a save succeeds again.
    void saveFailed(const QString& message);

private:
    struct FlushOutcome {
        bool visibleChange = false;
    };

    QString selectedConversationIdText() const { return selectedConversationId_.value_or(QString()); }
    QString dialogIdText() const { return context_ ? context_->dialogId : QString(); }
    void notify();

    // Composer and histories.
    void onComposerChanged();
    void activateComposerSession(const QString& dialogId, bool isNewDraft, const ComposerValue& value);
    void setComposerValue(const ComposerValue& value);
    DialogEditHistory* currentHistory();
    void applyHistoryValue(const ComposerValue& value);

    // Loading.
    QCoro::Task<> loadDialog(Dialog row);
    EditorContext newDraftContext(const QString& conversationId) const;
    QCoro::Task<ComposerValue> newDraftComposerValue(bool seed);
    void discardPendingEditorState(bool clearSelectedConversation, bool removeActiveUndoSession);
    QCoro::Task<> prepareFreshDraft(QString conversationId);
    QCoro::Task<> flushPendingEditorStateBeforeNavigation();
    QCoro::Task<> selectLatestConversation();

    // Autosave.
    // What ensureDialogExists writes besides the composer's text.
    struct EnsureDialogOptions {
        bool force = false;  // create the row even without meaningful text
        bool bumpGiven = false;
        std::optional<qint64> activityTimestampOverride{};
        bool syncActivityMutation = true;
        bool markCheckpointPending = false;
        // Attaching and tagging: the create is recorded with the row.
        bool recordCreate = false;
    };
    QCoro::Task<> runFlushLoop(EditorFlushOptions options);
    QCoro::Task<bool> persistComposerState(EditorFlushOptions options);
    QCoro::Task<std::optional<Dialog>> ensureDialogExists(EnsureDialogOptions options);
    std::optional<qint64> prepareAutosaveActivityBump(const QString& conversationId,
                                                      std::optional<qint64> timestamp = std::nullopt);
    QCoro::Task<> autosaveFromTimer();
    void reportSaveFailure(const QString& message);
    void reportRemovedDialog(const QString& dialogId);

    // Checkpoint and index.
    bool checkpointsEnabled() const;
    void scheduleDialogSyncCheckpoint(const QString& dialogId);
    QCoro::Task<> flushPendingDialogSyncCheckpoint();
    void clearPendingDialogSyncCheckpointForDialog(const QString& dialogId);
    void scheduleDialogIndexSync(const QString& dialogId);
    QCoro::Task<> flushPendingDialogIndexSync();
    void clearPendingDialogIndexSyncForDialog(const QString& dialogId);
    // The pending checkpoint and index refresh of any of the prompts, before
    // they are deleted.
    void clearPendingDialogWork(const QStringList& dialogIds);

    // Commands.
    QCoro::Task<> reloadEditedDialog(QString dialogId);
    QCoro::Task<> moveDialogByOffset(QString dialogId, int offset);

    // Lifecycle.
    // The lifecycle events' state: detached writes synchronously, the rest
    // go through didChangeAppLifecycleState.
    void followLifecycleState(AppLifecycleState state);
    void runLifecycleTask(const QString& name);
    QCoro::Task<> lifecycleTask(QString name);
    bool canWrite() const;
    void postPendingWritesSynchronously();

    AppDatabase* db_;
    IdGenerator* ids_;
    const Clock* clock_;
    TimerFactory* timers_;
    ForegroundAutoSyncDispatcher* dispatcher_;
    AttachmentStorageService* attachmentFiles_;
    std::shared_ptr<ConversationEditorStore> store_;
    LocalDeletePurgeService purge_;

    ComposerTextController composer_;
    std::map<QString, DialogEditHistory> histories_;

    std::optional<QString> selectedConversationId_;
    std::optional<QString> projectFilterId_;
    std::optional<QString> requestedDialogId_;
    std::optional<EditorContext> context_;
    QStringList tagNames_;
    qint64 attachmentCount_ = 0;
    QString latestVersionText_;
    std::optional<PersistedDialogState> persistedDialogState_;
    QString lastObservedComposerText_;
    qint64 composerRevision_ = 0;
    qint64 persistedComposerRevision_ = 0;
    bool suppressComposerListener_ = false;
    bool applyingComposerHistory_ = false;
    bool forceComposerUndoBoundary_ = false;
    bool isFlushing_ = false;
    bool flushRequested_ = false;
    bool isInitialized_ = false;
    bool isInitializing_ = false;
    bool isDisposed_ = false;
    bool writesClosed_ = false;
    QString saveErrorMessage_;

    bool bumpEnabled_ = false;
    std::optional<QString> bumpArmedConversationId_;
    qint64 revealSequence_ = 0;
    std::optional<ConversationRevealSignal> revealSignal_;

    std::optional<QString> pendingCheckpointId_;
    std::optional<QString> pendingIndexSyncId_;
    SingleFlight<void> flushFlight_;
    std::unique_ptr<DebounceTimer> autosaveTimer_;
    std::unique_ptr<DebounceTimer> checkpointTimer_;
    std::unique_ptr<DebounceTimer> indexSyncTimer_;
    // Checked by coroutines after each wait: the service may be gone.
    LifetimeGuard guard_;
    QMetaObject::Connection composerConnection_;
    std::vector<QMetaObject::Connection> lifecycleConnections_;
};

}  // namespace corvane
