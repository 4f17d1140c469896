/*
 * Keeps one prompt open in a composer and saves its text to the database as the user types. A
 * composer change goes through that dialog's undo history, raises a revision counter and arms a
 * debounce timer; the flush that follows creates, updates or removes the row, and two more timers
 * carry the later checkpoint and index work. The context, composer and pending ids describe a
 * single dialog at a time, so selecting something else flushes them first. Database work runs in
 * lambdas holding copies, and coroutines that resume into members check a lifetime token
 * beforehand.
 */
#include "application/services/conversation_editor_service.h"

#include "core/dialog_status.h"
#include "core/utils/id_generator.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_normalizer.h"
#include "core/utils/time_utils.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/dialog_index_refresh.h"
#include "infrastructure/repositories/snippet_repository.h"

#include <qcoro/qcorofuture.h>

#include <exception>

namespace corvane {

namespace {

// An exception_ptr can be inspected only by throwing it again and catching it. The pointer must
// not be null, because rethrowing a null one is undefined. Anything not derived from
// std::exception ends up as "unknown error".
QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Decides whether a save is worth a notification. The unsaved flag is left out on purpose of the
// comparison: the first save of a draft turns isPersisted from false to true and counts as a
// change, while a later save that merely clears the unsaved flag does not.
bool visibleStateChanged(const std::optional<EditorContext>& before, const std::optional<EditorContext>& after)
{
    if (before.has_value() != after.has_value()) {
        return true;
    }
    // Both sides are known to agree here, so an empty before means after is empty too and neither
    // may be dereferenced.
    if (!before) {
        return false;
    }
    return before->conversationId != after->conversationId || before->dialogId != after->dialogId ||
           before->mode != after->mode || before->originalVersionNumber != after->originalVersionNumber ||
           before->isPersisted != after->isPersisted;
}

// Holds the part of a row that later saves need without reading it again: the version number
// decides whether an emptied row may be removed, and the two timestamps are carried into the next
// update.
PersistedDialogState persistedFrom(const Dialog& row)
{
    return {row.id, row.conversationId, row.status, row.currentVersionNumber, row.completedAt, row.reopenedAt};
}


}  // namespace

// The database and id generator are dereferenced here and must be given; clock and timers fall
// back to the system ones, while dispatcher and lifecycle may be null. The store is built from
// clock_, so clock_ has to be declared before store_ in the class: members initialise in
// declaration order, whatever this list says.
ConversationEditorService::ConversationEditorService(Collaborators c, QObject* parent)
    : QObject(parent),
      db_(c.db),
      ids_(c.ids),
      clock_(c.clock ? c.clock : &Clock::system()),
      timers_(c.timers ? c.timers : &TimerFactory::system()),
      dispatcher_(c.dispatcher),
      attachmentFiles_(c.attachmentFiles),
      store_(std::make_shared<ConversationEditorStore>(*c.ids, *clock_)),
      purge_(*c.db, c.deleteStoredFiles)
{
    // A timer callback cannot await, so each of the three starts its coroutine detached. The
    // autosave one goes through autosaveFromTimer, which catches and reports a failed save itself.
    autosaveTimer_ = std::make_unique<DebounceTimer>(*timers_, autosaveDelayMs, [this] {
        runDetached(autosaveFromTimer(), QStringLiteral("composer_autosave"));
    });
    checkpointTimer_ = std::make_unique<DebounceTimer>(*timers_, dialogSyncCheckpointDelayMs, [this] {
        runDetached(flushPendingDialogSyncCheckpoint(), QStringLiteral("dialog_sync_checkpoint"));
    });
    indexSyncTimer_ = std::make_unique<DebounceTimer>(*timers_, dialogIndexSyncDelayMs, [this] {
        runDetached(flushPendingDialogIndexSync(), QStringLiteral("dialog_index_sync"));
    });
    composerConnection_ = connect(&composer_, &ComposerTextController::changed, this,
                                  &ConversationEditorService::onComposerChanged);
    if (c.lifecycle) {
        lifecycleConnections_.push_back(connect(c.lifecycle, &AppLifecycleEvents::stateChanged, this,
                                                &ConversationEditorService::followLifecycleState));
    }
}

// Disposal comes first because it still reads the composer and queues writes. Ending the guard
// then turns the lifetime tokens false, so a coroutine resumed after this point leaves the object
// alone.
ConversationEditorService::~ConversationEditorService()
{
    dispose();
    guard_.end();
}

void ConversationEditorService::notify()
{
    if (!isDisposed_) {
        emit changed();
    }
}

// ----- composer and histories --------------------------------------------------------

void ConversationEditorService::setComposerValue(const ComposerValue& value)
{
    // While the flag is set onComposerChanged returns at once, so a value put in by the program
    // adds no undo step, no revision and no autosave. The last observed text must therefore be set
    // by hand; otherwise the next caret or composition event would look like a text change.
    suppressComposerListener_ = true;
    composer_.setValue(value);
    lastObservedComposerText_ = value.text;
    suppressComposerListener_ = false;
}

// The passed value matters only the first time a dialog is shown. If a history exists under its
// id, the value that history holds is displayed instead, so callers should read composer_
// afterwards rather than assume their own value was used.
void ConversationEditorService::activateComposerSession(const QString& dialogId, bool isNewDraft,
                                                        const ComposerValue& value)
{
    auto it = histories_.find(dialogId);
    if (it == histories_.end()) {
        it = histories_.emplace(dialogId, DialogEditHistory(isNewDraft, value)).first;
    }
    it->second.resetCoalescing();
    // A dialog edited earlier shows the value its history kept (caret included).
    setComposerValue(it->second.currentValue());
}

// The pointer refers into histories_ and is valid only until that entry is erased, which
// prepareFreshDraft and discardPendingEditorState can do. Don't keep it across a suspension.
DialogEditHistory* ConversationEditorService::currentHistory()
{
    if (!context_) {
        return nullptr;
    }
    auto it = histories_.find(context_->dialogId);
    return it == histories_.end() ? nullptr : &it->second;
}

// Sorts a change into three kinds. A value applied by undo or redo only brings the history into
// line, a pure selection change updates the stored selection and stops there, and a real edit is
// recorded as an undo step. The first and last go on to the unsaved mark and the autosave.
void ConversationEditorService::onComposerChanged()
{
    if (isDisposed_ || suppressComposerListener_ || !context_) {
        return;
    }
    const ComposerValue& value = composer_.value();
    if (DialogEditHistory* history = currentHistory()) {
        if (applyingComposerHistory_) {
            history->syncFromAppliedHistory(value);
        } else if (!history->hasTextOrComposingChange(value)) {
            // Returning here keeps caret movement from marking the dialog unsaved or pushing the
            // autosave back.
            history->syncSelection(value);
            return;
        } else {
            // The forced boundary is good for one edit: it is read and cleared before recording,
            // so the edit after that is free to coalesce again.
            const bool force = forceComposerUndoBoundary_;
            forceComposerUndoBoundary_ = false;
            history->recordEdit(value, force, clock_->nowMs());
        }
    }
    // An input method can change its composition range while the text stays equal, so the revision
    // counts text changes alone. With revision and saved revision both at 3, one typed letter
    // makes it 4, and the next flush sees 4 against 3 and writes. A waiting index refresh is
    // dropped because it would index text about to be replaced; the save that follows sees to the
    // index again.
    if (value.text != lastObservedComposerText_) {
        lastObservedComposerText_ = value.text;
        ++composerRevision_;
        clearPendingDialogIndexSyncForDialog(context_->dialogId);
    }
    if (!context_->hasUnsavedChanges) {
        context_ = context_->withUnsavedChanges(true);
    }
    autosaveTimer_->schedule();
}

// Unlike setComposerValue, this lets the listener run, so an undo or redo raises the revision and
// gets autosaved. The flag only stops the listener from recording the restored value as a new
// edit.
void ConversationEditorService::applyHistoryValue(const ComposerValue& value)
{
    applyingComposerHistory_ = true;
    try {
        composer_.setValue(value);
    } catch (...) {
        // If the flag stayed set after an exception, later typing would be taken for applied
        // history and get no undo step of its own.
        applyingComposerHistory_ = false;
        throw;
    }
    applyingComposerHistory_ = false;
}

void ConversationEditorService::undoComposer()
{
    if (DialogEditHistory* history = currentHistory()) {
        // An empty result means the history has nothing to restore, and the composer is left as it
        // is.
        if (std::optional<ComposerValue> value = history->undo()) {
            applyHistoryValue(*value);
        }
    }
}

void ConversationEditorService::redoComposer()
{
    if (DialogEditHistory* history = currentHistory()) {
        if (std::optional<ComposerValue> value = history->redo()) {
            applyHistoryValue(*value);
        }
    }
}

bool ConversationEditorService::canUndoComposer() const
{
    if (!context_) {
        return false;
    }
    auto it = histories_.find(context_->dialogId);
    return it != histories_.end() && it->second.canUndo();
}

void ConversationEditorService::moveComposerCaretTo(int offset)
{
    composer_.moveCaretTo(offset);
}

void ConversationEditorService::selectComposerTextRange(TextRange range)
{
    // The range may come from an earlier, longer text, so both ends are limited to the current
    // one: with 5 characters, 3 to 9 becomes 3 to 5. The two ends are limited separately and are
    // not put in order.
    const qsizetype length = composer_.text().size();
    const qsizetype start = std::clamp<qsizetype>(range.start, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end, 0, length);
    composer_.setSelection({start, end, false});
}

// ----- loading and selection ----------------------------------------------------------

EditorContext ConversationEditorService::newDraftContext(const QString& conversationId) const
{
    // The dialog id is assigned here, before any row exists. The undo history and the later insert
    // both use it, so a draft keeps its identity when it is first saved. Nothing is written to the
    // database by this.
    EditorContext context;
    context.conversationId = conversationId;
    context.dialogId = ids_->newId();
    context.mode = EditorMode::newDraft;
    context.openedAt = clock_->nowLocal();
    return context;
}

QCoro::Task<ComposerValue> ConversationEditorService::newDraftComposerValue(bool seed)
{
    if (!seed) {
        co_return ComposerValue{};
    }
    const LifetimeToken alive = guard_.token();
    const InitialSnippetComposition composition = co_await loadInitialSnippetComposition();
    // The empty value only fills the return slot; the awaiting caller holds its own token and must
    // test it before using the result.
    if (!alive) {
        co_return ComposerValue{};
    }
    // The caret is placed at 0, in front of the seeded text.
    co_return ComposerValue{composition.newTaskSeedText(), TextSelection::collapsed(0), TextRange::empty()};
}

// Reads version, tags and attachment count in one database call and then fills the members without
// suspending again, so no other coroutine sees fields from two different dialogs. The row is taken
// by value because it has to survive the suspension.
QCoro::Task<> ConversationEditorService::loadDialog(Dialog row)
{
    struct Loaded {
        std::optional<DialogVersion> latest;
        std::vector<Tag> tags;
        qint64 attachments = 0;
    };
    const QString dialogId = row.id;
    auto read = [dialogId](SqlConnection& c) {
        return Loaded{DialogVersionRepository::latestVersion(c, dialogId), TagRepository::dialogTagsForDialog(c, dialogId),
                      AttachmentRepository::countForDialog(c, dialogId)};
    };
    const LifetimeToken alive = guard_.token();
    const Loaded loaded = co_await db_->execute(read);
    if (!alive) {
        co_return;  // the workspace was torn down meanwhile
    }
    attachmentCount_ = loaded.attachments;
    tagNames_.clear();
    for (const Tag& tag : loaded.tags) {
        tagNames_ << tag.name;
    }
    // This text is what persistComposerState compares against to tell whether a finished dialog
    // was really altered. Without a stored version the draft text takes its place.
    latestVersionText_ = loaded.latest ? loaded.latest->content : row.draftText;
    persistedDialogState_ = persistedFrom(row);
    EditorContext context;
    context.conversationId = row.conversationId;
    context.dialogId = row.id;
    // Only a finished dialog opens in edit mode. An open one uses newDraft mode although it
    // already has a row, so the mode must not be read as saying whether the dialog is persisted;
    // isPersisted says that.
    context.mode = row.status == DialogStatus::done ? EditorMode::editExistingDialog : EditorMode::newDraft;
    // Version 0 stands for no version yet and is left unset rather than stored as a number.
    if (row.currentVersionNumber != 0) {
        context.originalVersionNumber = row.currentVersionNumber;
    }
    context.openedAt = clock_->nowLocal();
    context.isPersisted = true;
    context_ = context;
    activateComposerSession(row.id, false,
                            {row.draftText, TextSelection::collapsed(row.draftText.size()), TextRange::empty()});
    // Equal counters declare the shown text as saved, so a flush straight after loading finds
    // nothing new to write.
    lastObservedComposerText_ = composer_.text();
    composerRevision_ = 0;
    persistedComposerRevision_ = 0;
}

// The old editor state is flushed before any member changes, because the save reads the context
// and composer as they stand. After that the requested dialog is loaded; without one, or if its
// row is gone, the conversation's latest open dialog is used, and failing that a fresh draft.
QCoro::Task<> ConversationEditorService::selectConversation(QString conversationId, std::optional<QString> dialogId,
                                                            ConversationSelectionOptions options)
{
    const bool seedIncludedSnippets = options.seedIncludedSnippets;
    // Every step may end with the workspace torn down: then nothing of this
    // object is touched again.
    const LifetimeToken alive = guard_.token();
    co_await flushPendingEditorStateBeforeNavigation();
    if (!alive) {
        co_return;
    }
    selectedConversationId_ = conversationId;
    requestedDialogId_ = dialogId;
    // Each selection arms one activity bump, which the first suitable save uses up.
    bumpArmedConversationId_ = bumpEnabled_ ? std::optional<QString>(conversationId) : std::nullopt;

    auto read = [conversationId, dialogId](SqlConnection& c) -> std::optional<Dialog> {
        if (dialogId) {
            if (std::optional<Dialog> row = DialogRepository::getById(c, *dialogId)) {
                return row;
            }
        }
        return DialogRepository::latestOpenDialog(c, conversationId);
    };
    std::optional<Dialog> row = co_await db_->execute(read);
    if (!alive) {
        co_return;
    }
    if (row) {
        co_await loadDialog(std::move(*row));
        if (!alive) {
            co_return;
        }
    } else {
        // No open dialog was found, so everything left from the previous one is cleared and a
        // draft with a new id takes its place. It lives in memory until a save finds something
        // worth storing.
        tagNames_.clear();
        attachmentCount_ = 0;
        latestVersionText_.clear();
        persistedDialogState_.reset();
        context_ = newDraftContext(conversationId);
        const ComposerValue value = co_await newDraftComposerValue(seedIncludedSnippets);
        if (!alive) {
            co_return;
        }
        activateComposerSession(context_->dialogId, true, value);
        composerRevision_ = 0;
        persistedComposerRevision_ = 0;
    }
    notify();
}

// The row is looked up before anything is flushed or replaced, so an id that no longer exists
// leaves the current editor as it was.
QCoro::Task<> ConversationEditorService::openDialogForEditing(QString dialogId)
{
    auto read = [dialogId](SqlConnection& c) { return DialogRepository::getById(c, dialogId); };
    const LifetimeToken alive = guard_.token();
    std::optional<Dialog> row = co_await db_->execute(read);
    if (!alive || !row) {
        co_return;
    }
    co_await flushPendingEditorStateBeforeNavigation();
    if (!alive) {
        co_return;
    }
    selectedConversationId_ = row->conversationId;
    requestedDialogId_ = dialogId;
    bumpArmedConversationId_ = bumpEnabled_ ? std::optional<QString>(row->conversationId) : std::nullopt;
    co_await loadDialog(std::move(*row));
    if (alive) {
        notify();
    }
}

QCoro::Task<> ConversationEditorService::startNewDialogInSelectedConversation()
{
    if (!selectedConversationId_) {
        co_return;
    }
    // The text goes first because saving it can schedule the checkpoint and index work that the
    // next two lines carry out.
    co_await flush();
    co_await flushPendingDialogSyncCheckpoint();
    co_await flushPendingDialogIndexSync();
    // Checked a second time because the selection may have been cleared while the flushes were
    // suspended.
    if (selectedConversationId_) {
        co_await prepareFreshDraft(*selectedConversationId_);
    }
}

QCoro::Task<> ConversationEditorService::prepareFreshDraft(QString conversationId)
{
    if (context_) {
        clearPendingDialogSyncCheckpointForDialog(context_->dialogId);
        // A draft without a row cannot be reopened by its id, so its undo history would only take
        // up memory. A persisted dialog keeps its history for when the user comes back to it.
        if (!context_->isPersisted) {
            histories_.erase(context_->dialogId);
        }
    }
    tagNames_.clear();
    attachmentCount_ = 0;
    persistedDialogState_.reset();
    latestVersionText_.clear();
    requestedDialogId_.reset();
    context_ = newDraftContext(conversationId);
    activateComposerSession(context_->dialogId, true, ComposerValue{});
    lastObservedComposerText_ = composer_.text();
    composerRevision_ = 0;
    persistedComposerRevision_ = 0;
    notify();
    // Nothing is awaited here; this statement is what makes the function a coroutine and lets it
    // return a Task.
    co_return;
}

// The project, the dependency and the new conversation are settled in one transaction, so they
// commit together or not at all. The lambda holds its own share of the store and a copy of the
// filter, and no member is read after the wait.
QCoro::Task<QString> ConversationEditorService::createConversationWithoutSelection(qint64 priority)
{
    auto store = store_;
    const std::optional<QString> filter = projectFilterId_;
    auto create = [store, filter, priority](SqlConnection& c) {
        const QString projectId = ProjectRepository::projectIdOrDefault(c, filter);
        const MutationDependency dependency = ConversationEditorStore::projectCreateDependencyMutationIntent(c, projectId);
        return ConversationRepository::createConversation(c, store->context(), priority, projectId, dependency);
    };
    co_return co_await db_->transaction(create);
}

QCoro::Task<> ConversationEditorService::createConversation(qint64 priority)
{
    const QString id = co_await createConversationWithoutSelection(priority);
    // Only a newly created conversation asks for the snippet seed explicitly, so its first draft
    // starts with that text.
    co_await selectConversation(id, std::nullopt, {.seedIncludedSnippets = true});
}

QCoro::Task<> ConversationEditorService::resetSelectedConversationView()
{
    // Saving has to come first, since the discard below cancels the autosave and empties the
    // composer. Passing false keeps the undo history, so reopening the same dialog continues from
    // it.
    co_await flushPendingEditorStateBeforeNavigation();
    discardPendingEditorState(true, false);
    notify();
}

// Changes which project later lookups and new conversations use; the conversation now open stays
// selected.
void ConversationEditorService::setProjectFilter(std::optional<QString> projectId)
{
    projectFilterId_ = std::move(projectId);
    notify();
}

// Throws the editor state away without writing it. A caller that wants the text kept must flush
// beforehand.
void ConversationEditorService::discardPendingEditorState(bool clearSelectedConversation,
                                                          bool removeActiveUndoSession)
{
    autosaveTimer_->cancel();
    if (context_ && pendingCheckpointId_ == context_->dialogId) {
        clearPendingDialogSyncCheckpointForDialog(context_->dialogId);
    }
    if (clearSelectedConversation) {
        selectedConversationId_.reset();
        bumpArmedConversationId_.reset();
    }
    // The id is copied out because context_ is reset before the history entry is erased.
    const std::optional<QString> dialogId = context_ ? std::optional<QString>(context_->dialogId) : std::nullopt;
    requestedDialogId_.reset();
    tagNames_.clear();
    attachmentCount_ = 0;
    persistedDialogState_.reset();
    latestVersionText_.clear();
    context_.reset();
    if (removeActiveUndoSession && dialogId) {
        histories_.erase(*dialogId);
    }
    // Clearing goes through the suppressed path, so the empty text does not count as an edit or
    // start an autosave.
    setComposerValue(ComposerValue{});
    lastObservedComposerText_.clear();
    composerRevision_ = 0;
    persistedComposerRevision_ = 0;
}

QCoro::Task<> ConversationEditorService::selectLatestConversation()
{
    const std::optional<QString> filter = projectFilterId_;
    auto read = [filter](SqlConnection& c) { return ConversationRepository::latestConversation(c, filter); };
    const std::optional<Conversation> latest = co_await db_->execute(read);
    // With no conversation to show, the present selection is left alone.
    if (latest) {
        co_await selectConversation(latest->id);
    }
}

// Runs its work once. A call made while the first is still busy returns immediately, so its
// completion does not mean that the editor is ready; the isInitialized_ flag does.
QCoro::Task<> ConversationEditorService::initialize()
{
    if (isInitialized_ || isInitializing_) {
        co_return;
    }
    isInitializing_ = true;
    notify();
    auto store = store_;
    const bool recover = checkpointsEnabled();
    const std::optional<QString> filter = projectFilterId_;
    auto start = [store, recover, filter](SqlConnection& c) {
        TagRepository::pruneOrphanedTags(c, std::nullopt);
        if (recover) {
            store->recoverPendingCheckpoints(c);
        }
        // No filter counts as valid. A filter naming a project that is gone yields false and is
        // dropped before the latest conversation is looked up, which would otherwise search within
        // a missing project.
        return filter ? ProjectRepository::getById(c, *filter).has_value() : true;
    };
    const bool filterExists = co_await db_->transaction(start);
    if (!filterExists) {
        projectFilterId_.reset();
    }
    co_await selectLatestConversation();
    isInitialized_ = true;
    isInitializing_ = false;
    notify();
}

// ----- autosave ---------------------------------------------------------------------

void ConversationEditorService::setBumpAutosaveActivity(bool enabled)
{
    // Setting the same value again must not re-arm a bump that the current selection has already
    // used.
    if (bumpEnabled_ == enabled) {
        return;
    }
    bumpEnabled_ = enabled;
    bumpArmedConversationId_ = enabled ? selectedConversationId_ : std::nullopt;
}

// Gives at most one bump per arming, and consumes it before the write is attempted. The result is
// one above the given time: a save at 1000 gets 1001, which is later than that save's own
// updatedAt. Further saves get nothing until a selection or setBumpAutosaveActivity arms it again.
std::optional<qint64> ConversationEditorService::prepareAutosaveActivityBump(const QString& conversationId,
                                                                            std::optional<qint64> timestamp)
{
    if (!bumpEnabled_ || bumpArmedConversationId_ != conversationId) {
        return std::nullopt;
    }
    bumpArmedConversationId_.reset();
    const qint64 ts = timestamp.value_or(clock_->nowMs()) + 1;
    // The growing number sets two reveals of the same conversation apart.
    ++revealSequence_;
    revealSignal_ = ConversationRevealSignal{revealSequence_, conversationId,
                                             ConversationRevealReason::autosaveActivityBump, ts};
    return ts;
}

// Starts the save loop, or asks a running one for another pass. In the second case it returns
// straight away, so a caller that needs the text stored must also wait for flushFlight_, as
// flushPendingEditorStateBeforeNavigation does. Once disposed or closed for writing it does
// nothing.
QCoro::Task<> ConversationEditorService::flush(EditorFlushOptions options)
{
    if (isDisposed_ || !canWrite()) {
        co_return;
    }
    autosaveTimer_->cancel();
    // Set before the running check, so that the active loop finds the request when its current
    // pass ends.
    flushRequested_ = true;
    if (isFlushing_) {
        // The running loop goes round once more.
        co_return;
    }
    auto start = [this, options] { return runFlushLoop(options); };
    QFuture<void> loop = flushFlight_.run(start);
    co_await loop;
    loop.waitForFinished();  // rethrows the loop's failure
}

// Saves until no request has come in during the last pass. Passes requested by later callers use
// the options of the call that started the loop, and listeners hear of a visible change once, at
// the end.
QCoro::Task<> ConversationEditorService::runFlushLoop(EditorFlushOptions options)
{
    const LifetimeToken alive = guard_.token();
    bool visibleChange = false;
    do {
        // Cleared before the save, not after it; otherwise a request made while the save was
        // suspended would be wiped out and its text left for a later flush.
        flushRequested_ = false;
        isFlushing_ = true;
        try {
            const bool changedNow = co_await persistComposerState(options);
            if (!alive) {
                co_return;
            }
            visibleChange = visibleChange || changedNow;
        } catch (...) {
            // A flag left set after a failure would make later flushes return early, and nothing
            // more would be saved.
            if (alive) {
                isFlushing_ = false;
            }
            throw;
        }
        isFlushing_ = false;
    } while (flushRequested_ && !isDisposed_ && canWrite());
    if (visibleChange && !isDisposed_) {
        notify();
    }
}

// Takes a snapshot of the editor and picks one of five outcomes: nothing new, nothing worth a row,
// removal of an emptied row, creation, or update. The user can type or switch dialogs during the
// waits, so results are applied only if the same dialog is still open. Returns whether the context
// changed in a way listeners can see.
QCoro::Task<bool> ConversationEditorService::persistComposerState(EditorFlushOptions options)
{
    const bool suppressCheckpoint = options.suppressDialogSyncCheckpoint;
    const bool syncActivityMutation = options.syncActivityMutation;
    if (!context_) {
        co_return false;
    }
    const LifetimeToken alive = guard_.token();
    const EditorContext started = *context_;
    const QString text = composer_.text();
    const bool meaningful = TextNormalizer::hasMeaningfulText(text);
    const qint64 attachments = attachmentCount_;
    const bool hasTags = !tagNames_.isEmpty();
    const qint64 revision = composerRevision_;

    std::optional<PersistedDialogState> state;
    if (started.isPersisted) {
        state = persistedDialogState_;
        // Without cached state the row is read again. A missing row ends the save here, so it
        // cannot fall through to the branch that creates one.
        if (!state) {
            const QString id = started.dialogId;
            auto read = [id](SqlConnection& c) { return DialogRepository::getById(c, id); };
            const std::optional<Dialog> row = co_await db_->execute(read);
            if (!alive) {
                co_return false;
            }
            if (row) {
                state = persistedFrom(*row);
                if (context_ && context_->dialogId == started.dialogId) {
                    persistedDialogState_ = state;
                }
            } else {
                // Writing it again would bring back a prompt deleted elsewhere.
                if (revision != persistedComposerRevision_) {
                    reportRemovedDialog(started.dialogId);
                }
                co_return false;
            }
        }
    }
    // Only the context this save started with may take its outcome: a newer
    // selection never receives another prompt's save.
    const auto stillCurrent = [&] { return alive && context_ && context_->dialogId == started.dialogId; };
    auto store = store_;
    const bool markPending = checkpointsEnabled();

    // This branch and the next write nothing but still reach the end, where the unsaved flag and
    // any old error are cleared. Typing a letter and deleting it raises the revision twice, so
    // that text is written again although it looks the same.
    if (state && revision == persistedComposerRevision_) {
        // Nothing new since the last write.
    } else if (!state && !meaningful && attachments == 0) {
        // No row for empty content.
    } else if (state && !meaningful && attachments == 0 && !hasTags && state->currentVersionNumber == 0) {
        // An emptied dialog is deleted rather than stored blank, provided that it has no
        // attachments, no tags and no version. Any one of these keeps the row and sends the save
        // to the update branch.
        const std::optional<qint64> bump = prepareAutosaveActivityBump(state->conversationId);
        const QString id = state->dialogId;
        const QString conversationId = state->conversationId;
        auto remove = [store, id, conversationId, bump](SqlConnection& c) {
            store->removeEmptyDialog(c, id, conversationId, bump);
        };
        co_await db_->transaction(remove);
        if (!alive) {
            co_return false;
        }
        // Pending work for the deleted row is dropped before the check for the open dialog,
        // because it is pointless whichever dialog is shown now.
        clearPendingDialogSyncCheckpointForDialog(id);
        clearPendingDialogIndexSyncForDialog(id);
        if (!stillCurrent()) {
            co_return false;
        }
        persistedDialogState_.reset();
        persistedComposerRevision_ = revision;
        saveErrorMessage_.clear();
        // The context keeps its dialog id and merely counts as unpersisted, so typing again
        // creates the row under the same id and the undo history still fits.
        context_ = started.withUnsavedChanges(false).withPersisted(false);
        co_return visibleStateChanged(started, context_);
    } else if (!state) {
        // Attachments are enough to create a row without text, which is why force is passed on.
        // Tags alone are not: empty text with no attachments was already handled by the second
        // branch.
        const std::optional<qint64> bump = prepareAutosaveActivityBump(started.conversationId);
        const std::optional<Dialog> row =
            co_await ensureDialogExists({.force = attachments > 0 || hasTags,
                                         .bumpGiven = bump.has_value(),
                                         .activityTimestampOverride = bump,
                                         .syncActivityMutation = syncActivityMutation,
                                         .markCheckpointPending = !suppressCheckpoint});
        if (!alive || !row) {
            co_return false;
        }
        if (!suppressCheckpoint) {
            scheduleDialogSyncCheckpoint(row->id);
        }
        if (!stillCurrent()) {
            co_return false;
        }
        saveErrorMessage_.clear();
        context_ = started.withUnsavedChanges(composerRevision_ != revision).withPersisted(true);
        co_return visibleStateChanged(started, context_);
    } else {
        // Both texts are normalised first, so differences that normalisation removes do not make a
        // finished dialog look edited.
        const bool sameAsVersion = started.mode == EditorMode::editExistingDialog &&
                                   TextNormalizer::normalizeComparableText(text) ==
                                       TextNormalizer::normalizeComparableText(latestVersionText_);
        const qint64 now = clock_->nowMs();
        // The same reading of the clock serves the update and the bump, which keeps the bump
        // exactly one above updatedAt.
        const std::optional<qint64> bump = prepareAutosaveActivityBump(state->conversationId, now);
        DialogUpdateRequest request;
        request.dialogId = state->dialogId;
        request.conversationId = state->conversationId;
        request.text = text;
        request.updatedAt = now;
        request.completedAt = state->completedAt;
        // Changing a finished dialog away from its latest version stamps it as reopened now. Text
        // equal to that version, or a dialog in draft mode, keeps the earlier value.
        request.reopenedAt = started.mode == EditorMode::editExistingDialog && !sameAsVersion
                                 ? std::optional<qint64>(now)
                                 : state->reopenedAt;
        request.bump = bump;
        request.syncActivityMutation = syncActivityMutation;
        request.markCheckpointPending = markPending && !suppressCheckpoint;
        auto write = [store, request](SqlConnection& c) { return store->updateDialog(c, request); };
        const bool written = co_await db_->transaction(write);
        if (!alive) {
            co_return false;
        }
        // False from the update is taken to mean that the row is gone. The revision stays unsaved
        // and the user is told.
        if (!written) {
            reportRemovedDialog(request.dialogId);
            co_return false;
        }
        // Another dialog may have been loaded during the write, so the cached timestamps are
        // changed only if they belong to the row just written.
        if (persistedDialogState_ && persistedDialogState_->dialogId == request.dialogId) {
            persistedDialogState_->completedAt = request.completedAt;
            persistedDialogState_->reopenedAt = request.reopenedAt;
        }
        // Scheduled before the check for the open dialog, since the written row needs its
        // checkpoint and index refresh even if the user has moved on.
        if (!suppressCheckpoint) {
            scheduleDialogSyncCheckpoint(request.dialogId);
        }
        scheduleDialogIndexSync(request.dialogId);
    }
    if (!stillCurrent()) {
        co_return false;
    }
    // The revision from the snapshot is recorded, not the present one. If revision 4 was saved
    // while the user typed on to 5, the context stays unsaved and the next flush writes the rest.
    persistedComposerRevision_ = revision;
    saveErrorMessage_.clear();
    context_ = started.withUnsavedChanges(composerRevision_ != revision);
    if (state) {
        context_ = context_->withPersisted(true);
    }
    co_return visibleStateChanged(started, context_);
}

// Gets a row for the open dialog. Text without meaningful content only looks for an existing row
// unless force is set; otherwise the snapshot is handed to createDialog. The row is returned even
// if another dialog has been opened since, but then the members are left untouched.
QCoro::Task<std::optional<Dialog>> ConversationEditorService::ensureDialogExists(EnsureDialogOptions options)
{
    if (!context_) {
        co_return std::nullopt;
    }
    const LifetimeToken alive = guard_.token();
    const EditorContext started = *context_;
    const QString text = composer_.text();
    const qint64 revision = composerRevision_;
    if (!options.force && !TextNormalizer::hasMeaningfulText(text)) {
        // The row may exist already (then it is returned below).
        const QString id = started.dialogId;
        auto read = [id](SqlConnection& c) { return DialogRepository::getById(c, id); };
        std::optional<Dialog> existing = co_await db_->execute(read);
        if (alive && existing && context_ && context_->dialogId == id) {
            persistedDialogState_ = persistedFrom(*existing);
            context_ = context_->withPersisted(true);
        }
        co_return existing;
    }
    DialogCreateRequest request;
    request.dialogId = started.dialogId;
    request.conversationId = started.conversationId;
    request.text = text;
    request.mode = started.mode;
    request.timestamp = options.activityTimestampOverride.value_or(clock_->nowMs());
    request.bumpGiven = options.bumpGiven;
    request.syncActivityMutation = options.syncActivityMutation;
    request.markCheckpointPending = options.markCheckpointPending && checkpointsEnabled();
    request.recordCreate = options.recordCreate && checkpointsEnabled();
    auto store = store_;
    auto create = [store, request](SqlConnection& c) { return store->createDialog(c, request); };
    std::optional<Dialog> row = co_await db_->transaction(create);
    if (!alive || !row || !context_ || context_->dialogId != started.dialogId) {
        co_return row;
    }
    clearPendingDialogIndexSyncForDialog(row->id);  // indexed in the same write
    persistedDialogState_ = persistedFrom(*row);
    // The revision counts as saved only if the returned row carries this very text. A row that
    // comes back with other text leaves the context unsaved, so that a later flush updates it.
    if (row->draftText == text) {
        persistedComposerRevision_ = revision;
    }
    context_ = context_->withPersisted(true).withUnsavedChanges(composerRevision_ != persistedComposerRevision_);
    co_return row;
}

// A detached task has no caller to receive an exception, so failures are turned into a report
// here. The token is tested first, as the failure may arrive after the service is gone.
QCoro::Task<> ConversationEditorService::autosaveFromTimer()
{
    const LifetimeToken alive = guard_.token();
    try {
        co_await flush();
    } catch (...) {
        if (alive) {
            reportSaveFailure(errorText(std::current_exception()));
        }
    }
}

// Stays silent if another dialog is open by now, since the message would seem to be about that
// one.
void ConversationEditorService::reportRemovedDialog(const QString& dialogId)
{
    // The text stays in the composer, unsaved, for the user to copy; the
    // prompt's state is kept so that no later save creates it anew.
    if (context_ && context_->dialogId == dialogId) {
        reportSaveFailure(QString::fromUtf8(removedDialogSaveMessage));
    }
}

void ConversationEditorService::reportSaveFailure(const QString& message)
{
    AppLogger::instance().warning(QStringLiteral("composer autosave failed"), QStringLiteral("editor"),
                                  {{QStringLiteral("dialogId"), context_ ? context_->dialogId : QString()}},
                                  AppLogValue(message));
    // The flag must be on after a failure, because navigation flushes the text only if it is set
    // or a flush is running.
    if (context_ && !context_->hasUnsavedChanges) {
        context_ = context_->withUnsavedChanges(true);
    }
    // Told once: a failure while the last one is still unresolved is not repeated.
    const bool first = saveErrorMessage_.isEmpty();
    // The newest message is stored each time, but the signal goes out only if none was stored
    // before. A successful save clears the message and so allows the next failure to be announced.
    saveErrorMessage_ = message;
    if (first) {
        emit saveFailed(message);
        notify();
    }
}

// Settles the open dialog before another takes its place. Text comes first because saving it may
// schedule a checkpoint and an index refresh; in the reverse order those would be left to their
// timers.
QCoro::Task<> ConversationEditorService::flushPendingEditorStateBeforeNavigation()
{
    const bool needed = isFlushing_ || (context_ && context_->hasUnsavedChanges);
    autosaveTimer_->cancel();
    const LifetimeToken alive = guard_.token();
    if (needed) {
        co_await flush();
        if (!alive) {
            co_return;
        }
        // A flush asked for while one ran returned at once: wait for that loop,
        // so that it cannot finish after the new selection.
        if (std::optional<QFuture<void>> running = flushFlight_.current()) {
            co_await *running;
            if (!alive) {
                co_return;
            }
        }
    }
    co_await flushPendingDialogSyncCheckpoint();
    if (!alive) {
        co_return;
    }
    co_await flushPendingDialogIndexSync();
}

// ----- checkpoint and index -----------------------------------------------------------

bool ConversationEditorService::checkpointsEnabled() const
{
    // Without a dispatcher checkpoints count as disabled, and saves are then made without marking
    // any as pending.
    return dispatcher_ && dispatcher_->isEnabled();
}

void ConversationEditorService::scheduleDialogSyncCheckpoint(const QString& dialogId)
{
    if (!checkpointsEnabled()) {
        return;
    }
    // There is one slot, and a new id replaces the one waiting. Navigation empties it before
    // another dialog opens.
    pendingCheckpointId_ = dialogId;
    checkpointTimer_->schedule();
}

// Takes the id and clears the slot before waiting, so a checkpoint scheduled during the
// transaction stays in place for the next run.
QCoro::Task<> ConversationEditorService::flushPendingDialogSyncCheckpoint()
{
    const std::optional<QString> id = pendingCheckpointId_;
    pendingCheckpointId_.reset();
    checkpointTimer_->cancel();
    if (!id || !canWrite()) {
        co_return;
    }
    auto store = store_;
    const QString dialogId = *id;
    auto record = [store, dialogId](SqlConnection& c) { store->flushDialogCheckpoint(c, dialogId); };
    co_await db_->transaction(record);
}

void ConversationEditorService::clearPendingDialogSyncCheckpointForDialog(const QString& dialogId)
{
    // A pending id of another dialog is left alone, together with its timer.
    if (pendingCheckpointId_ == dialogId) {
        pendingCheckpointId_.reset();
        checkpointTimer_->cancel();
    }
}

// Works with a single slot like the checkpoint, but does not depend on the dispatcher: the local
// index is refreshed even when checkpoints are disabled.
void ConversationEditorService::scheduleDialogIndexSync(const QString& dialogId)
{
    pendingIndexSyncId_ = dialogId;
    indexSyncTimer_->schedule();
}

QCoro::Task<> ConversationEditorService::flushPendingDialogIndexSync()
{
    // The slot is emptied before the wait, for the same reason as with the checkpoint.
    const std::optional<QString> id = pendingIndexSyncId_;
    pendingIndexSyncId_.reset();
    indexSyncTimer_->cancel();
    if (!id || !canWrite()) {
        co_return;
    }
    co_await DialogIndexRefresh(*db_).refresh(*id);
}

void ConversationEditorService::clearPendingDialogIndexSyncForDialog(const QString& dialogId)
{
    if (pendingIndexSyncId_ == dialogId) {
        pendingIndexSyncId_.reset();
        indexSyncTimer_->cancel();
    }
}

void ConversationEditorService::clearPendingDialogWork(const QStringList& dialogIds)
{
    // Both calls pass a reference into the optional that the helper resets, so the helper must not
    // read dialogId after that reset.
    if (pendingCheckpointId_ && dialogIds.contains(*pendingCheckpointId_)) {
        clearPendingDialogSyncCheckpointForDialog(*pendingCheckpointId_);
    }
    if (pendingIndexSyncId_ && dialogIds.contains(*pendingIndexSyncId_)) {
        clearPendingDialogIndexSyncForDialog(*pendingIndexSyncId_);
    }
}

// ----- lifecycle ---------------------------------------------------------------------

bool ConversationEditorService::canWrite() const
{
    // Turns false for good once closeForLibraryReplacement has run; flushes and teardown both ask
    // here before they write.
    return !writesClosed_ && db_ && !db_->isClosed();
}

void ConversationEditorService::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (isDisposed_) {
        return;
    }
    // Coming to the foreground only nudges the dispatcher. Any other state reaching this point is
    // treated as a possible end of the session and saves what is pending.
    if (state == AppLifecycleState::resumed) {
        runLifecycleTask(QStringLiteral("foreground_auto_sync_resume"));
    } else {
        runLifecycleTask(QStringLiteral("flush_editor_state_for_lifecycle_boundary"));
    }
}

void ConversationEditorService::runLifecycleTask(const QString& name)
{
    runDetached(lifecycleTask(name), name);
}

// The name selects the path as well as labelling the log, so the strings here and in
// didChangeAppLifecycleState must match. On the saving path text, checkpoint and index are
// finished in turn before the dispatcher is asked to send anything.
QCoro::Task<> ConversationEditorService::lifecycleTask(QString name)
{
    const LifetimeToken alive = guard_.token();
    try {
        if (name == QStringLiteral("foreground_auto_sync_resume")) {
            if (dispatcher_) {
                co_await dispatcher_->flushNowIfNeeded();
            }
            co_return;
        }
        if (isDisposed_) {
            co_return;
        }
        co_await flush();
        if (!alive || isDisposed_) {
            co_return;
        }
        co_await flushPendingDialogSyncCheckpoint();
        if (!alive || isDisposed_) {
            co_return;
        }
        co_await flushPendingDialogIndexSync();
        if (!alive || isDisposed_) {
            co_return;
        }
        if (dispatcher_) {
            co_await dispatcher_->flushNowIfNeeded();
        }
    } catch (...) {
        // Logged here because the task runs detached. The disposed field reads the member only
        // while the object is alive and reports true otherwise.
        AppLogger::instance().warning(QStringLiteral("conversation editor lifecycle task failed"),
                                      QStringLiteral("sync"),
                                      {{QStringLiteral("task"), name},
                                       {QStringLiteral("disposed"), alive ? isDisposed_ : true}},
                                      AppLogValue::fromException(std::current_exception()));
    }
}

void ConversationEditorService::followLifecycleState(AppLifecycleState state)
{
    if (state != AppLifecycleState::detached) {
        didChangeAppLifecycleState(state);
        return;
    }
    // The event loop is ending: hand what is pending to the database, whose
    // worker runs it before the file closes.
    postPendingWritesSynchronously();
}

QCoro::Task<> ConversationEditorService::flushPendingWork()
{
    co_await flushPendingEditorStateBeforeNavigation();
}

// Saves everything and then shuts writing off, so a later flush or dispose cannot put old state
// into the database that follows. If the save throws, the closing lines are skipped and writing
// stays open.
QCoro::Task<> ConversationEditorService::closeForLibraryReplacement()
{
    const LifetimeToken alive = guard_.token();
    co_await flushPendingWork();
    if (alive) {
        writesClosed_ = true;
        autosaveTimer_->cancel();
        checkpointTimer_->cancel();
        indexSyncTimer_->cancel();
    }
}

// Queues the pending work without waiting for it, for moments when a coroutine might not be
// resumed. The text is posted first, then the checkpoint and the index refresh. The lambdas hold
// copies only, so they do not depend on this object still existing when they run.
void ConversationEditorService::postPendingWritesSynchronously()
{
    if (!canWrite()) {
        return;
    }
    auto store = store_;
    const bool markPending = checkpointsEnabled();
    // Either sign is enough: the counters show text that has not been written, and the flag also
    // covers a save that failed.
    if (context_ && (composerRevision_ != persistedComposerRevision_ || context_->hasUnsavedChanges)) {
        const EditorContext context = *context_;
        const QString text = composer_.text();
        const qint64 attachments = attachmentCount_;
        const bool hasTags = !tagNames_.isEmpty();
        const qint64 now = clock_->nowMs();
        const bool recordCheckpoint = markPending;
        db_->post(
            [store, context, text, attachments, hasTags, now, recordCheckpoint](SqlConnection& c) {
                // The row is read when the posted work runs, not taken from the cached state,
                // because a save queued earlier may have created or changed it by then.
                const std::optional<Dialog> row = DialogRepository::getById(c, context.dialogId);
                const bool meaningful = TextNormalizer::hasMeaningfulText(text);
                if (!row) {
                    if (!meaningful && attachments == 0) {
                        return;
                    }
                    const DialogCreateRequest request{.dialogId = context.dialogId,
                                                      .conversationId = context.conversationId,
                                                      .text = text,
                                                      .mode = context.mode,
                                                      .timestamp = now,
                                                      .markCheckpointPending = recordCheckpoint};
                    store->createDialog(c, request);
                } else if (!meaningful && attachments == 0 && !hasTags && row->currentVersionNumber == 0) {
                    store->removeEmptyDialog(c, row->id, row->conversationId, std::nullopt);
                    return;
                } else if (row->draftText != text) {
                    DialogUpdateRequest request;
                    request.dialogId = row->id;
                    request.conversationId = row->conversationId;
                    request.text = text;
                    request.updatedAt = now;
                    request.markCheckpointPending = recordCheckpoint;
                    store->updateDialog(c, request);
                    // Refreshed here directly, since the timer that would normally do it is
                    // cancelled below.
                    DialogIndexRefresh::refresh(c, row->id);
                }
                if (recordCheckpoint) {
                    store->flushDialogCheckpoint(c, context.dialogId);
                }
            },
            true);
        // The revision counts as saved once it is queued; no result comes back here.
        persistedComposerRevision_ = composerRevision_;
    }
    if (pendingCheckpointId_) {
        const QString id = *pendingCheckpointId_;
        db_->post([store, id](SqlConnection& c) { store->flushDialogCheckpoint(c, id); }, true);
        pendingCheckpointId_.reset();
    }
    if (pendingIndexSyncId_) {
        const QString id = *pendingIndexSyncId_;
        db_->post([id](SqlConnection& c) { DialogIndexRefresh::refresh(c, id); }, true);
        pendingIndexSyncId_.reset();
    }
    autosaveTimer_->cancel();
    checkpointTimer_->cancel();
    indexSyncTimer_->cancel();
}

// May be called more than once, as the destructor calls it again. Pending work is posted before
// the disposed flag is set, and from then on flush and notify do nothing.
void ConversationEditorService::dispose()
{
    if (isDisposed_) {
        return;
    }
    // Typed text is never lost on teardown: what is pending goes to the
    // database first (nothing when writes were closed for a replacement).
    postPendingWritesSynchronously();
    isDisposed_ = true;
    for (const auto& connection : lifecycleConnections_) {
        disconnect(connection);
    }
    lifecycleConnections_.clear();
    // Needed although the posting step cancels them too: that step returns early when writing is
    // closed and then leaves the timers as they were.
    autosaveTimer_->cancel();
    checkpointTimer_->cancel();
    indexSyncTimer_->cancel();
    disconnect(composerConnection_);
}

}  // namespace corvane
