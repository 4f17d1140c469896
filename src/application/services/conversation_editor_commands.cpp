// The editor's commands beyond typing: versions, tags, snippets, deletes,
// statuses, task attributes and prompt order.
#include "application/services/conversation_editor_service.h"

#include "application/services/conversation_status_sync_service.h"
#include "application/services/conversation_summary_sync_service.h"
#include "core/dialog_status.h"
#include "core/utils/app_logger.h"
#include "core/utils/background_job.h"
#include "core/utils/id_generator.h"
#include "core/utils/json.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/dialog_index_refresh.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/repositories/tag_repository.h"
#include "infrastructure/storage/storage_errors.h"
#include "infrastructure/storage/storage_file_system.h"

#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>

#include <exception>
#include <stdexcept>

namespace corvane {

namespace {

// The changed fields of a status transition: a completion time is never
// cleared, and the first move to any status but DONE stamps the reopening.
QStringList applyDialogStatusTransition(SqlConnection& c, const Dialog& row, const QString& status, qint64 ts)
{
    // The returned names mirror the fields assigned on the companion, so a caller can build a sync
    // mutation from just those; setAllDialogsStatus does so through dialogFields. The row holds
    // the state before the change, and both timestamp tests below read it.
    DialogsCompanion update;
    update.status = status;
    update.updatedAt = ts;
    QStringList changed{QStringLiteral("status"), QStringLiteral("updatedAt")};
    // Example: DONE at 100 sets completedAt to 100, a move away at 200 sets reopenedAt to 200, and
    // DONE again at 300 leaves both as they are and changes only status and updatedAt.
    if (status == DialogStatus::done && !row.completedAt) {
        update.completedAt = std::optional<qint64>(ts);
        changed << QStringLiteral("completedAt");
    }
    // This branch and the one above exclude each other, so one transition writes three fields at
    // most.
    if (status != DialogStatus::done && !row.reopenedAt) {
        update.reopenedAt = std::optional<qint64>(ts);
        changed << QStringLiteral("reopenedAt");
    }
    DialogRepository::updateById(c, row.id, update);
    return changed;
}

// Copies the named values from a row that the caller has read again after the update, so the
// mutation carries what is stored. A name without a branch here is dropped silently: a field added
// to applyDialogStatusTransition needs a branch here as well.
OrderedJson dialogFields(const Dialog& row, const QStringList& names)
{
    OrderedJson fields = OrderedJson::object();
    for (const QString& name : names) {
        if (name == QStringLiteral("status")) {
            fields["status"] = toJsonString(row.status);
        } else if (name == QStringLiteral("updatedAt")) {
            fields["updatedAt"] = row.updatedAt;
        } else if (name == QStringLiteral("completedAt")) {
            // An unset time goes out as an explicit JSON null, so the key is present whenever the
            // field was named.
            fields["completedAt"] = row.completedAt ? OrderedJson(*row.completedAt) : OrderedJson(nullptr);
        } else if (name == QStringLiteral("reopenedAt")) {
            fields["reopenedAt"] = row.reopenedAt ? OrderedJson(*row.reopenedAt) : OrderedJson(nullptr);
        }
    }
    return fields;
}

// The MIME type of a source that did not report one: by the file's name and
// its first bytes; none when nothing more specific than raw bytes is known.
std::optional<QString> lookUpMimeType(const AttachmentImportSource& source)
{
    // One shared database serves every call. The lookup runs in a background job, which works
    // because initialising a local static and calling QMimeDatabase are both thread-safe.
    static const QMimeDatabase database;
    QMimeType type;
    if (source.sourcePath) {
        // Only a regular file is read: a FIFO would hold the open until a
        // writer came. What is refused here, the copy refuses with its message.
        QFile file;
        // Stays empty when the open below is refused; the lookup then still runs, with nothing but
        // the name to go by.
        QByteArray head;
        try {
            openRegularFileForReading(file, *source.sourcePath);
            // At most the first 4096 bytes are read, so a large file is not loaded just to find
            // its type.
            head = file.read(4096);
        } catch (const FileSystemException&) {
        }
        type = database.mimeTypeForFileNameAndData(*source.sourcePath, head);
    } else {
        type = database.mimeTypeForFileNameAndData(source.fileName, source.bytes.value_or(QByteArray()));
    }
    // isDefault() is true for application/octet-stream. It counts as no answer, so the attachment
    // row is left without a type.
    if (!type.isValid() || type.isDefault()) {
        return std::nullopt;
    }
    return type.name();
}

// Takes the stored exception and rethrows it here to get at its text; what does not derive from
// std::exception is logged as "unknown error". The pointer must not be null, since rethrowing a
// null one is undefined.
void logAttachmentFileError(const QString& message, const QString& storagePath, const std::exception_ptr& error)
{
    QString text = QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    AppLogger::instance().warning(message, QStringLiteral("editor"), {{QStringLiteral("storagePath"), storagePath}},
                                  AppLogValue(text));
}

// Best effort: the files of an import whose rows were never written.
QCoro::Task<> deleteUnusedStoredFiles(AttachmentStorageService* files, std::vector<StoredAttachmentFile> stored)
{
    // The list is a by-value parameter, so the coroutine frame keeps it alive across each
    // co_await. A failed delete is logged and the loop goes on to the next file; attachSources can
    // therefore still rethrow the failure that brought it here.
    for (const StoredAttachmentFile& file : stored) {
        std::exception_ptr error;
        try {
            co_await files->deleteStoredFile(file.storagePath);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            logAttachmentFileError(QStringLiteral("could not delete an unused attachment file"), file.storagePath,
                                   error);
        }
    }
}

// Carries the outcome of the transaction in removeAttachment to the steps after the commit:
// rowDeleted decides whether the file may be deleted, dialogRemoved whether the editor must treat
// its prompt as having no row.
struct AttachmentRemoval {
    bool rowDeleted = false;
    bool dialogRemoved = false;
    bool dialogExists = false;
};

}  // namespace

// Keeps the order of the texts and any duplicates. The test runs on the normalized text, and what
// holds nothing meaningful is dropped, so the result can be empty even for a list that was not.
InitialSnippetComposition InitialSnippetComposition::compose(const QStringList& texts)
{
    InitialSnippetComposition composition;
    for (const QString& text : texts) {
        const QString normalized = TextNormalizer::normalizeSearchText(text);
        if (TextNormalizer::hasMeaningfulText(normalized)) {
            composition.snippetTexts << normalized;
        }
    }
    return composition;
}

// ----- versions, tags, snippets ----------------------------------------------------------

QCoro::Task<> ConversationEditorService::saveVersion()
{
    // The service can be destroyed while this coroutine is suspended. The token tells, so it is
    // tested after each co_await and before the next use of a member.
    const LifetimeToken alive = guard_.token();
    if (!context_) {
        co_return;
    }
    // Copied, because the user may open another prompt during the awaits; context_ is later
    // compared with this id.
    const QString dialogId = context_->dialogId;
    clearPendingDialogSyncCheckpointForDialog(dialogId);
    // Unsaved edits are written first. Checkpoint and activity mutation are switched off because
    // the transaction below runs its own conversation sync.
    co_await flush({.suppressDialogSyncCheckpoint = true, .syncActivityMutation = false});
    if (!alive) {
        co_return;
    }
    // Read once, after the flush. The same copy goes into the version row, the prompt update and
    // latestVersionText_, so typing during the later awaits cannot make them differ.
    const QString text = composer_.text();
    auto countRead = [dialogId](SqlConnection& c) { return AttachmentRepository::countForDialog(c, dialogId); };
    const qint64 attachments = co_await db_->execute(countRead);
    if (!alive) {
        co_return;
    }
    // Attachments alone are enough for a version; only a prompt with neither text nor attachments
    // is passed over.
    if (!TextNormalizer::hasMeaningfulText(text) && attachments == 0) {
        co_return;
    }
    const std::optional<Dialog> row =
        co_await ensureDialogExists(
            {.force = attachments > 0 || !tagNames_.isEmpty(), .bumpGiven = true, .syncActivityMutation = false});
    if (!alive) {
        co_return;
    }
    // Without a row there is nothing to attach a version to, and if the editor has moved to
    // another prompt the save stops before writing a version.
    if (!row || !context_ || context_->dialogId != dialogId) {
        co_return;
    }
    const qint64 now = clock_->nowMs();
    auto store = store_;
    // Everything the transaction needs is captured by value, with the id and the time fixed
    // beforehand, so it does not reach into the service. It yields the new version number, or
    // nothing when the text matches the latest version.
    auto save = [store, dialogId, text, now, versionId = ids_->newId(), row = *row](SqlConnection& c) -> std::optional<qint64> {
        const std::optional<DialogVersion> latest = DialogVersionRepository::latestVersion(c, dialogId);
        const QString comparable = TextNormalizer::normalizeComparableText(text);
        // Texts are compared in their normalized form, so a difference that the normalizer levels
        // out makes no new version. Only the latest version counts: saving A, then B, then A again
        // gives versions 1, 2 and 3.
        if (latest && TextNormalizer::normalizeComparableText(latest->content) == comparable) {
            return std::nullopt;
        }
        // With latest version 4 the new one is number 5, based on 4; the first version is number 1
        // and is based on none.
        const qint64 next = latest ? latest->versionNumber + 1 : 1;
        DialogVersionsCompanion version = DialogVersionsCompanion::insert(
            versionId, dialogId, next, text, QStringLiteral("MANUAL_SAVE_VERSION"), now);
        version.basedOnVersionNumber = latest ? std::optional<qint64>(latest->versionNumber) : std::nullopt;
        // The column receives the comparable text itself, not a digest of it.
        version.contentHash = std::optional<QString>(comparable);
        DialogVersionRepository::insert(c, version);
        DialogUpdateRequest update;
        update.dialogId = dialogId;
        update.conversationId = row.conversationId;
        update.text = text;
        update.updatedAt = now;
        // Both times are passed on from the row read above, since saving a version is not a status
        // change.
        update.completedAt = row.completedAt;
        update.reopenedAt = row.reopenedAt;
        update.currentVersionNumber = next;
        update.syncActivityMutation = false;
        store->updateDialog(c, update);
        ConversationSyncOptions options;
        options.activityTimestamp = now;
        // Off here as in the prompt update, the flush and ensureDialogExists above, so no step of
        // a version save asks for an activity mutation.
        options.syncActivityMutation = false;
        store->postActionConversationSync(c, row.conversationId, options);
        // Refreshed after the row is written and in the same transaction, so the index sees the
        // new text. That is why a pending index sync for this prompt can be dropped after the
        // commit.
        DialogIndexRefresh::refresh(c, dialogId);
        return next;
    };
    const std::optional<qint64> saved = co_await db_->transaction(save);
    if (!alive) {
        co_return;
    }
    // When no version was needed the editor's flags stay untouched. When the editor shows another
    // prompt by now, the version is stored but the state below belongs to that other prompt and
    // must not be changed.
    if (!saved || !context_ || context_->dialogId != dialogId) {
        co_return;
    }
    clearPendingDialogIndexSyncForDialog(dialogId);
    if (persistedDialogState_ && persistedDialogState_->dialogId == dialogId) {
        persistedDialogState_->currentVersionNumber = *saved;
    }
    latestVersionText_ = text;
    // The context is replaced by an adjusted copy and the listeners are told last, so they find
    // the text, the version number and the flags already in agreement.
    EditorContext next = context_->withUnsavedChanges(false).withPersisted(true);
    next.originalVersionNumber = *saved;
    context_ = next;
    notify();
}

// Replaces the whole tag set of the open prompt. The names are normalized first, then a row is
// made sure of, then tags, orphans and search index change in one transaction.
QCoro::Task<> ConversationEditorService::replaceCurrentTags(QStringList names)
{
    const LifetimeToken alive = guard_.token();
    if (!context_) {
        co_return;
    }
    const QString dialogId = context_->dialogId;
    QStringList normalized;
    for (const QString& name : names) {
        // Tags are handed on in comparable form, so spellings that normalize alike become the same
        // name; names that normalize to nothing are dropped.
        const QString comparable = TextNormalizer::normalizeComparableText(name);
        if (!comparable.isEmpty()) {
            normalized << comparable;
        }
    }
    // Emptying the tags of a prompt without a row must not create one, so only the list in memory
    // is cleared. For a prompt with a row, an empty list goes on and removes its stored tags.
    if (normalized.isEmpty() && !context_->isPersisted) {
        tagNames_.clear();
        notify();
        co_return;
    }
    co_await ensureDialogExists({.force = true, .bumpGiven = true, .recordCreate = true});
    if (!alive) {
        co_return;
    }
    auto store = store_;
    auto replace = [store, dialogId, normalized](SqlConnection& c) {
        // The prompt can vanish between ensureDialogExists and this transaction; nothing is
        // written then and the result is an empty list.
        if (!DialogRepository::getById(c, dialogId)) {
            return QStringList();
        }
        // The ids are collected before the replacement, because afterwards the dropped tags can no
        // longer be found through this prompt. Going from a, b to b, c makes a and b the
        // candidates, and a may go if nothing else uses it.
        const QSet<QString> candidates = TagRepository::tagIdsForDialogIds(c, {dialogId});
        TagRepository::replaceDialogTags(c, store->context(), dialogId, normalized);
        TagRepository::pruneOrphanedTags(c, QStringList(candidates.begin(), candidates.end()));
        DialogIndexRefresh::refresh(c, dialogId);
        // Read back from the database, so tagNames_ shows the tags as stored, not as requested.
        QStringList result;
        for (const Tag& tag : TagRepository::dialogTagsForDialog(c, dialogId)) {
            result << tag.name;
        }
        return result;
    };
    const QStringList result = co_await db_->transaction(replace);
    if (!alive) {
        co_return;
    }
    // The stored tags belong to the prompt that was open at the start, so the list in the editor
    // changes only if that prompt is still open.
    if (context_ && context_->dialogId == dialogId) {
        tagNames_ = result;
        context_ = context_->withPersisted(true);
        clearPendingDialogIndexSyncForDialog(dialogId);
    }
    notify();
}

// Works on any prompt, open or not, and matches by normalized name. The rest of the tags is
// written back as a full replacement.
QCoro::Task<> ConversationEditorService::removeTagFromDialog(QString dialogId, QString tagName)
{
    const LifetimeToken alive = guard_.token();
    const QString target = TextNormalizer::normalizeComparableText(tagName);
    if (target.isEmpty()) {
        co_return;
    }
    auto store = store_;
    auto remove = [store, dialogId, target](SqlConnection& c) -> std::optional<QStringList> {
        const std::vector<Tag> tags = TagRepository::dialogTagsForDialog(c, dialogId);
        QStringList remaining;
        for (const Tag& tag : tags) {
            if (TextNormalizer::normalizeComparableText(tag.name) != target) {
                remaining << tag.name;
            }
        }
        // An equal count means that no tag matched. Returning nothing skips the writes and, after
        // the commit, the notification.
        if (tags.empty() || remaining.size() == static_cast<qsizetype>(tags.size())) {
            return std::nullopt;
        }
        // The same order as in replaceCurrentTags: collect candidates, replace, then prune.
        const QSet<QString> candidates = TagRepository::tagIdsForDialogIds(c, {dialogId});
        TagRepository::replaceDialogTags(c, store->context(), dialogId, remaining);
        TagRepository::pruneOrphanedTags(c, QStringList(candidates.begin(), candidates.end()));
        DialogIndexRefresh::refresh(c, dialogId);
        return remaining;
    };
    const std::optional<QStringList> remaining = co_await db_->transaction(remove);
    if (!alive) {
        co_return;
    }
    if (!remaining) {
        co_return;
    }
    // Only the open prompt's list lives in the editor; listeners are still told when another
    // prompt lost a tag.
    if (context_ && context_->dialogId == dialogId) {
        tagNames_ = *remaining;
    }
    notify();
}

// Appends the snippet to the end of the composer text, whatever the caret position, and counts the
// use afterwards.
QCoro::Task<> ConversationEditorService::insertSnippet(QString snippetId)
{
    const LifetimeToken alive = guard_.token();
    auto read = [snippetId](SqlConnection& c) { return SnippetRepository::getById(c, snippetId); };
    const std::optional<Snippet> snippet = co_await db_->execute(read);
    if (!alive) {
        co_return;
    }
    if (!snippet) {
        co_return;
    }
    const QString current = composer_.text();
    // A blank line sets the snippet off from existing text; a composer with only whitespace gets
    // no separator but keeps its whitespace. "abc" and snippet "xyz" give "abc", two line breaks
    // and "xyz", with the caret at 3 + 2 + 3 = 8.
    const QString separator = TextNormalizer::trimmed(current).isEmpty() ? QString() : QStringLiteral("\n\n");
    const QString next = current + separator + snippet->content;
    // The flag must be up while setValue runs, since that is when the composer's change is
    // handled, and down again at once so that later typing is not treated the same way.
    forceComposerUndoBoundary_ = true;
    composer_.setValue({next, TextSelection::collapsed(next.size()), TextRange::empty()});
    forceComposerUndoBoundary_ = false;
    auto store = store_;
    // The count is written after the text is in place, so a failed write does not take the text
    // back. No member is used after this await, so no further check of the token is needed.
    auto use = [store, snippetId](SqlConnection& c) { SnippetRepository::incrementUsage(c, store->context(), snippetId); };
    co_await db_->transaction(use);
}

// Only the reading happens in the database call; normalizing and filtering are left to compose,
// which works on plain strings.
QCoro::Task<InitialSnippetComposition> ConversationEditorService::loadInitialSnippetComposition()
{
    auto read = [](SqlConnection& c) {
        QStringList texts;
        for (const Snippet& snippet : SnippetRepository::listSnippetsIncludedInNewPrompts(c)) {
            texts << snippet.content;
        }
        return texts;
    };
    const QStringList texts = co_await db_->execute(read);
    co_return InitialSnippetComposition::compose(texts);
}

// Answers whether any snippet is marked for new prompts, without looking at its text. Since
// compose drops texts without meaning, a true answer can still go with an empty composition.
std::unique_ptr<WatchedQuery<bool>> ConversationEditorService::watchHasInitialSnippets()
{
    return db_->watch<bool>(
        {QStringLiteral("snippets")},
        [](SqlConnection& c) { return !SnippetRepository::listSnippetsIncludedInNewPrompts(c).empty(); }, true);
}

// Uses the same options as attachSources, so a row exists for the attachments to point to before
// the import begins.
QCoro::Task<> ConversationEditorService::ensureActiveDialogExistsForAttachmentImport()
{
    co_await ensureDialogExists({.force = true, .bumpGiven = true, .recordCreate = true});
}

// ----- attachments ------------------------------------------------------------------------

QCoro::Task<> ConversationEditorService::attachPaths(QStringList paths)
{
    // Turns paths into import sources that report no MIME type, which leaves the type to
    // lookUpMimeType. If only empty paths were given, attachSources gets an empty list and returns
    // at once.
    std::vector<AttachmentImportSource> sources;
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        // Both separators are searched, so Windows paths work too. In "C:\docs\a.txt" the last one
        // is at 7 and the name starts at 8, "a.txt"; a bare "a.txt" gives -1 and the name starts
        // at 0.
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        sources.push_back({.fileName = path.mid(cut + 1),
                           .sourcePath = path,
                           .sourceType = QStringLiteral("drag_drop")});
    }
    co_await attachSources(std::move(sources));
}

// Goes in stages: make sure of the prompt's row, look up types and copy files, write the rows in
// one transaction, update the editor. If copying or writing fails, the stored copies are deleted
// as far as possible and the failure is rethrown, so a batch gets all of its rows or none.
QCoro::Task<> ConversationEditorService::attachSources(std::vector<AttachmentImportSource> sources)
{
    if (!context_ || sources.empty()) {
        co_return;
    }
    // Checked before ensureDialogExists, so a service without attachment storage does not create a
    // row for nothing.
    if (!attachmentFiles_) {
        throw std::logic_error("Attachments are not available.");
    }
    // What the work below needs outlives this service (app and storage scope
    // objects, the shared store), so the copies finish or are taken back
    // even when the workspace goes meanwhile.
    const LifetimeToken alive = guard_.token();
    // A copy of the context at the start: the files go to the prompt that was open then, even if
    // the user opens another during the copy.
    const EditorContext started = *context_;
    AttachmentStorageService* files = attachmentFiles_;
    AppDatabase* db = db_;
    IdGenerator* ids = ids_;
    const Clock* clock = clock_;
    auto store = store_;
    const std::optional<Dialog> dialog =
        co_await ensureDialogExists({.force = true, .bumpGiven = true, .recordCreate = true});
    if (!dialog) {
        co_return;  // a prompt deleted meanwhile takes no attachment
    }

    // The copies run off the UI thread and cannot join the database
    // transaction, so they come first; the rows are then written all at once.
    auto lookUp = [sources] {
        // The job holds its own copy of the sources, as it runs on another thread. A type that the
        // source reported wins; only a missing one is looked up.
        std::vector<std::optional<QString>> types;
        for (const AttachmentImportSource& source : sources) {
            types.push_back(source.mimeType ? source.mimeType : lookUpMimeType(source));
        }
        return types;
    };
    std::vector<StoredAttachmentFile> stored;
    // C++ does not allow co_await inside a catch handler, and the cleanup has to be awaited. So
    // the exception is kept here, the handler is left, and it is rethrown after the cleanup.
    std::exception_ptr failure;
    std::vector<std::optional<QString>> mimeTypes;
    try {
        mimeTypes = co_await runBackgroundJob(lookUp);
        // Copied one after the other, in order, so that stored[i], mimeTypes[i] and sources[i]
        // describe the same file. If the third of five fails, stored holds the first two, and
        // those are what the cleanup deletes.
        for (const AttachmentImportSource& source : sources) {
            stored.push_back(co_await files->importSource(source));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await deleteUnusedStoredFiles(files, stored);
        std::rethrow_exception(failure);
    }

    // Taken after the copies, once for the batch, so its rows and the conversation's activity
    // share one time.
    const qint64 now = clock->nowMs();
    std::vector<AttachmentsCompanion> rows;
    for (size_t i = 0; i < sources.size(); ++i) {
        AttachmentsCompanion row = AttachmentsCompanion::insert(ids->newId(), started.dialogId, stored[i].fileName,
                                                                stored[i].sizeBytes, stored[i].storagePath, now, now);
        row.mimeType = mimeTypes[i];
        row.sourceType = std::optional<QString>(sources[i].sourceType);
        row.checksum = std::optional<QString>(stored[i].sha256);
        rows.push_back(std::move(row));
    }
    const QString conversationId = started.conversationId;
    const QString dialogId = started.dialogId;
    auto write = [store, rows, dialogId, conversationId, now](SqlConnection& c) {
        // The prompt may have been deleted while the files were copied.
        if (!DialogRepository::getById(c, dialogId)) {
            // Thrown, not returned, so that control reaches the cleanup of the copied files below
            // and the caller learns of the failure.
            throw std::runtime_error("The prompt no longer exists.");
        }
        for (const AttachmentsCompanion& row : rows) {
            AttachmentRepository::insert(c, row);
        }
        // One conversation sync covers the whole batch and commits together with its rows.
        ConversationSyncOptions options;
        options.activityTimestamp = now;
        store->postActionConversationSync(c, conversationId, options);
    };
    // From the start of the copies up to the check below only the locals taken above are used, not
    // members, because the token has not been tested since.
    try {
        co_await db->transaction(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await deleteUnusedStoredFiles(files, stored);
        std::rethrow_exception(failure);
    }
    // The token has to be tested first: the other two conditions read members. The rows are
    // committed by now, so leaving here only skips the editor's display state.
    if (!alive || !context_ || context_->dialogId != dialogId) {
        co_return;
    }
    // Added to the count in memory without a new query, which is right only because each source
    // got exactly one row.
    attachmentCount_ += static_cast<qint64>(sources.size());
    context_ = context_->withPersisted(true);
    notify();
}

// Deletes the row first and the file after the commit. If that leaves the prompt with nothing to
// hold, the prompt goes in the same transaction.
QCoro::Task<> ConversationEditorService::removeAttachment(QString attachmentId)
{
    const LifetimeToken alive = guard_.token();
    AttachmentStorageService* files = attachmentFiles_;
    AppDatabase* db = db_;
    const Clock* clock = clock_;
    auto store = store_;
    auto read = [attachmentId](SqlConnection& c) { return AttachmentRepository::getById(c, attachmentId); };
    const std::optional<Attachment> attachment = co_await db->execute(read);
    if (!attachment || !alive) {
        co_return;
    }
    // The prompt comes from the attachment's row, so it need not be the one open in the editor.
    const QString dialogId = attachment->dialogId;
    const qint64 now = clock->nowMs();
    auto remove = [store, attachmentId, dialogId, now](SqlConnection& c) {
        AttachmentRemoval removal;
        // Zero deleted rows mean that the attachment was already gone; the caller then leaves the
        // file and the editor's count alone.
        removal.rowDeleted = AttachmentRepository::deleteById(c, attachmentId) > 0;
        const std::optional<Dialog> dialog = DialogRepository::getById(c, dialogId);
        if (!removal.rowDeleted || !dialog) {
            return removal;
        }
        // A prompt exists only while it holds text, an attachment, a tag or a version.
        if (dialog->currentVersionNumber == 0 && AttachmentRepository::countForDialog(c, dialogId) == 0 &&
            TagRepository::dialogTagsForDialog(c, dialogId).empty() &&
            !TextNormalizer::hasMeaningfulText(dialog->draftText)) {
            // The deletion above is already visible to the count in this transaction, so removing
            // the last attachment counts 0 and the prompt can go with it.
            store->removeEmptyDialog(c, dialogId, dialog->conversationId, std::nullopt);
            removal.dialogRemoved = true;
            return removal;
        }
        removal.dialogExists = true;
        ConversationSyncOptions options;
        options.activityTimestamp = now;
        store->postActionConversationSync(c, dialog->conversationId, options);
        return removal;
    };
    // The token is deliberately not tested here: once the row is gone its file must go too, and
    // that needs only the locals.
    const AttachmentRemoval removal = co_await db->transaction(remove);
    if (!removal.rowDeleted) {
        co_return;
    }
    // Only now that the row is gone for good: a failed delete above leaves
    // the file where the row still points.
    if (files) {
        std::exception_ptr error;
        try {
            // The row is already committed as deleted and cannot be brought back, so a failure
            // here is logged and does not reach the caller.
            co_await files->deleteStoredFile(attachment->storagePath);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            logAttachmentFileError(QStringLiteral("could not delete an attachment file"), attachment->storagePath,
                                   error);
        }
    }
    if (!alive) {
        co_return;
    }
    // Work still queued for this prompt would otherwise run for a row that no longer exists.
    if (removal.dialogRemoved) {
        clearPendingDialogSyncCheckpointForDialog(dialogId);
        clearPendingDialogIndexSyncForDialog(dialogId);
    }
    if (context_ && context_->dialogId == dialogId) {
        if (removal.dialogRemoved) {
            attachmentCount_ = 0;
            persistedDialogState_.reset();
            // The prompt stays open in the editor, but as one without a row, with its remembered
            // stored state cleared to match.
            context_ = context_->withPersisted(false).withUnsavedChanges(false);
        } else {
            // The count is kept in memory and not read again, so it is held at zero or above.
            attachmentCount_ = std::max<qint64>(0, attachmentCount_ - 1);
        }
    }
    notify();
}

// ----- deletes -----------------------------------------------------------------------

QCoro::Task<> ConversationEditorService::deleteDialog(QString dialogId)
{
    // Deletes in one of two ways. If the prompt may go at once, its rows are purged and its files
    // cleaned up; otherwise the deletion is recorded as a pending sync mutation. Either way the
    // editor is moved off the prompt afterwards.
    const LifetimeToken alive = guard_.token();
    // Files of committed deletions go even when the workspace closes meanwhile.
    LocalDeletePurgeService filePurge = purge_;
    // The row and the permission to purge are read in one call, so both describe the same state of
    // the database.
    auto read = [dialogId](SqlConnection& c) -> std::optional<std::pair<Dialog, bool>> {
        std::optional<Dialog> row = DialogRepository::getById(c, dialogId);
        if (!row) {
            return std::nullopt;
        }
        return std::make_pair(*row, ConversationEditorStore::canHardDeleteEntityImmediately(c, SyncEntityType::dialog,
                                                                                             dialogId));
    };
    const std::optional<std::pair<Dialog, bool>> found = co_await db_->execute(read);
    if (!alive) {
        co_return;
    }
    if (!found) {
        co_return;
    }
    const Dialog row = found->first;
    const bool hard = found->second;
    // Decided once, before anything is discarded, since the state of the editor can change during
    // the awaits below.
    const bool edited = context_ && context_->dialogId == dialogId;
    if (edited) {
        discardPendingEditorState(false, true);
    }
    // Queued work is dropped before the transaction, so that no late checkpoint or index sync for
    // this prompt runs after its deletion.
    clearPendingDialogSyncCheckpointForDialog(dialogId);
    clearPendingDialogIndexSyncForDialog(dialogId);
    auto store = store_;
    const qint64 now = clock_->nowMs();
    const QString conversationId = row.conversationId;
    if (hard) {
        auto purge = [store, dialogId, conversationId](SqlConnection& c) {
            store->rememberDeletedDialogs({dialogId});
            LocalDeletePurgeResult result =
                LocalDeletePurgeService::purgeConfirmedDialogInCurrentTransaction(c, dialogId);
            // With the prompt gone, the conversation's status is worked out again from those that
            // remain, in the same transaction.
            ConversationStatusSyncService::deriveFromDialogs(c, store->context(), conversationId);
            return result;
        };
        LocalDeletePurgeResult purged = co_await db_->transaction(purge);
        // Files go only after the commit; had they gone before a rollback, rows would point at
        // missing files. It also comes before the token is tested, which works because filePurge
        // is a local copy.
        co_await filePurge.cleanupAttachmentFiles(std::move(purged));
        if (!alive) {
            co_return;
        }
    } else {
        auto mark = [store, dialogId, conversationId, now](SqlConnection& c) {
            store->rememberDeletedDialogs({dialogId});
            OrderedJson fields = OrderedJson::object();
            // The deletion time is the only changed field the mutation carries. This branch purges
            // nothing, so the attachment files stay where they are.
            fields["deletedAt"] = now;
            LocalSyncMutationRecorder::recordMutation(c, store->context(),
                                                      {.entityType = SyncEntityType::dialog,
                                                       .entityId = dialogId,
                                                       .operation = PendingMutationOperation::deleteEntity,
                                                       .changedFields = fields,
                                                       .pendingDelete = true});
            ConversationSyncOptions sync;
            // The counterpart of deriveFromDialogs in the other branch: the conversation's status
            // follows its remaining prompts.
            sync.syncStatusFromDialogs = true;
            store->postActionConversationSync(c, conversationId, sync);
            DialogIndexRefresh::refresh(c, dialogId);
        };
        co_await db_->transaction(mark);
    }
    histories_.erase(dialogId);
    if (edited) {
        // The editor still stood on the deleted prompt, so its conversation is selected anew.
        co_await selectConversation(conversationId);
        if (!alive) {
            co_return;
        }
    } else if (requestedDialogId_ == dialogId) {
        // A request to open the deleted prompt can no longer be met, so it is withdrawn.
        requestedDialogId_.reset();
        notify();
    }
}

// Deletes a conversation with its prompts, either purged at once or recorded as a pending
// deletion, by the same scheme as deleteDialog.
QCoro::Task<> ConversationEditorService::deleteConversation(QString conversationId)
{
    const LifetimeToken alive = guard_.token();
    // Files of committed deletions go even when the workspace closes meanwhile.
    LocalDeletePurgeService filePurge = purge_;
    struct Found {
        QStringList dialogIds;
        bool hard = false;
    };
    auto read = [conversationId](SqlConnection& c) -> std::optional<Found> {
        if (!ConversationRepository::getById(c, conversationId)) {
            return std::nullopt;
        }
        Found found;
        found.hard = ConversationEditorStore::canHardDeleteEntityImmediately(c, SyncEntityType::conversation,
                                                                             conversationId);
        for (const Dialog& dialog : DialogRepository::listDialogsForConversation(c, conversationId)) {
            found.dialogIds << dialog.id;
            // One prompt that may not go at once turns the whole deletion into a recorded one. The
            // && skips further checks after that, but the loop still collects every id, because
            // both branches need the full list.
            found.hard = found.hard &&
                         ConversationEditorStore::canHardDeleteEntityImmediately(c, SyncEntityType::dialog, dialog.id);
        }
        return found;
    };
    const std::optional<Found> found = co_await db_->execute(read);
    if (!alive) {
        co_return;
    }
    if (!found) {
        co_return;
    }
    const bool selected = selectedConversationId_ == conversationId;
    if (selected) {
        discardPendingEditorState(true, true);
    }
    clearPendingDialogWork(found->dialogIds);
    auto store = store_;
    const QStringList dialogIds = found->dialogIds;
    const qint64 now = clock_->nowMs();
    if (found->hard) {
        // No status is derived here, unlike in deleteDialog: the conversation it would belong to
        // goes with its prompts.
        auto purge = [store, conversationId, dialogIds](SqlConnection& c) {
            store->rememberDeletedDialogs(dialogIds);
            return LocalDeletePurgeService::purgeConfirmedConversationSubtreeInCurrentTransaction(c, conversationId);
        };
        LocalDeletePurgeResult purged = co_await db_->transaction(purge);
        co_await filePurge.cleanupAttachmentFiles(std::move(purged));
        if (!alive) {
            co_return;
        }
    } else {
        auto mark = [store, conversationId, dialogIds, now](SqlConnection& c) {
            store->rememberDeletedDialogs(dialogIds);
            OrderedJson fields = OrderedJson::object();
            fields["deletedAt"] = now;
            LocalSyncMutationRecorder::recordMutation(c, store->context(),
                                                      {.entityType = SyncEntityType::conversation,
                                                       .entityId = conversationId,
                                                       .operation = PendingMutationOperation::deleteEntity,
                                                       .changedFields = fields,
                                                       .pendingDelete = true});
            // The prompts leave the search index together, by conversation, in the transaction
            // that records the deletion.
            SearchRepository::removeConversationDialogsFromIndex(c, conversationId);
        };
        co_await db_->transaction(mark);
    }
    // The requested prompt can belong to this conversation even when another one is selected, so
    // it is tested separately.
    const bool requestedGone = requestedDialogId_ && dialogIds.contains(*requestedDialogId_);
    for (const QString& id : dialogIds) {
        histories_.erase(id);
    }
    if (selected) {
        co_await selectLatestConversation();
        if (!alive) {
            co_return;
        }
        // After selectLatestConversation nothing may be left to select; the listeners are then
        // told here, so they can show the empty state.
        if (!selectedConversationId_) {
            notify();
        }
    } else if (requestedGone) {
        requestedDialogId_.reset();
        notify();
    }
}

// Deletes a project with its conversations and prompts and returns the project as it was read
// beforehand. The caller gets no result when the project does not exist or is the default one for
// tasks without a project.
QCoro::Task<std::optional<ProjectDeletionResult>> ConversationEditorService::deleteProject(QString projectId)
{
    const LifetimeToken alive = guard_.token();
    // Files of committed deletions go even when the workspace closes meanwhile.
    LocalDeletePurgeService filePurge = purge_;
    struct Found {
        Project project;
        QStringList conversationIds;
        QStringList dialogIds;
        bool hard = false;
    };
    auto read = [projectId](SqlConnection& c) -> std::optional<Found> {
        const std::optional<Project> project = ProjectRepository::getById(c, projectId);
        // The default project is refused here, before any state is touched.
        if (!project || project->isDefaultNoProject) {
            return std::nullopt;
        }
        // The last value is only a start; it is replaced by the project's own check in the next
        // statement and then narrowed by each conversation and prompt.
        Found found{*project, ConversationRepository::listConversationIdsForProject(c, projectId), {}, false};
        found.hard = ConversationEditorStore::canHardDeleteEntityImmediately(c, SyncEntityType::project, projectId);
        for (const QString& conversationId : found.conversationIds) {
            const std::vector<Dialog> dialogs = DialogRepository::listDialogsForConversation(c, conversationId);
            for (const Dialog& dialog : dialogs) {
                found.dialogIds << dialog.id;
            }
            if (!found.hard) {
                continue;  // the check stops at the first that may not go at once
            }
            found.hard = ConversationEditorStore::canHardDeleteEntityImmediately(c, SyncEntityType::conversation,
                                                                                 conversationId);
            for (const Dialog& dialog : dialogs) {
                found.hard = found.hard && ConversationEditorStore::canHardDeleteEntityImmediately(
                                               c, SyncEntityType::dialog, dialog.id);
            }
        }
        return found;
    };
    const std::optional<Found> found = co_await db_->execute(read);
    if (!alive) {
        co_return {};
    }
    if (!found) {
        co_return std::nullopt;
    }
    bool cleared = false;
    if (selectedConversationId_ && found->conversationIds.contains(*selectedConversationId_)) {
        // Unsaved text of the open task is written before the delete.
        co_await flushPendingEditorStateBeforeNavigation();
        if (!alive) {
            co_return {};
        }
        // Comes after the flush, because discarding first would lose the text that the flush is
        // there to write.
        discardPendingEditorState(true, true);
        cleared = true;
    }
    // Runs after the flush as well, so work that the flush may have queued for these prompts is
    // dropped too.
    clearPendingDialogWork(found->dialogIds);
    auto store = store_;
    const qint64 now = clock_->nowMs();
    const QStringList dialogIds = found->dialogIds;
    if (found->hard) {
        auto purge = [store, projectId, dialogIds](SqlConnection& c) {
            store->rememberDeletedDialogs(dialogIds);
            return LocalDeletePurgeService::purgeConfirmedProjectSubtreeInCurrentTransaction(c, projectId);
        };
        LocalDeletePurgeResult purged = co_await db_->transaction(purge);
        // As in deleteDialog, the files wait for the commit and are cleaned up through the local
        // copy before the token is tested.
        co_await filePurge.cleanupAttachmentFiles(std::move(purged));
        if (!alive) {
            co_return {};
        }
    } else {
        auto mark = [store, projectId, dialogIds, now](SqlConnection& c) {
            store->rememberDeletedDialogs(dialogIds);
            ProjectRepository::markProjectPendingDeleteInCurrentTransaction(c, store->context(), projectId, now);
        };
        co_await db_->transaction(mark);
    }
    // The branch that marks the project arrives here without having tested the token. If the
    // service is gone, only its own state is skipped; the deletion is committed and is still
    // reported.
    if (alive) {
        // The histories of every prompt the project took with it, not only the open one.
        for (const QString& id : dialogIds) {
            histories_.erase(id);
        }
        if (cleared) {
            notify();
        }
    }
    co_return ProjectDeletionResult{found->project};
}

// Drops undo histories whose prompts no longer have a row, for instance after deletions that did
// not pass through the commands above.
QCoro::Task<> ConversationEditorService::forgetRemovedDialogs()
{
    QStringList held;
    // The ids are copied out first. The map may change while the query runs, and the loop at the
    // end erases from it, so it walks the copy and not the map.
    for (const auto& [id, history] : histories_) {
        held << id;
    }
    if (held.isEmpty() || isDisposed_ || !canWrite()) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    auto read = [held](SqlConnection& c) { return DialogRepository::existingIds(c, held); };
    const QSet<QString> existing = co_await db_->execute(read);
    if (!alive) {
        co_return;
    }
    for (const QString& id : held) {
        // The edited prompt's history is its open session, with or without a row.
        if (!existing.contains(id) && !(context_ && context_->dialogId == id)) {
            histories_.erase(id);
        }
    }
}

// ----- statuses, attributes, order -------------------------------------------------------

QCoro::Task<> ConversationEditorService::reloadEditedDialog(QString dialogId)
{
    // Called after a committed change to bring the editor in line with the database. The context
    // is tested after the read, since another prompt may have been opened meanwhile; loading then
    // would replace the wrong one.
    const LifetimeToken alive = guard_.token();
    auto read = [dialogId](SqlConnection& c) { return DialogRepository::getById(c, dialogId); };
    std::optional<Dialog> row = co_await db_->execute(read);
    if (!alive) {
        co_return;
    }
    if (row && context_ && context_->dialogId == dialogId) {
        co_await loadDialog(std::move(*row));
    }
}

QCoro::Task<> ConversationEditorService::setDialogStatus(QString dialogId, QString status)
{
    const LifetimeToken alive = guard_.token();
    // An unknown status is ignored without an error, before the database is touched.
    if (!DialogStatus::isKnown(status)) {
        co_return;
    }
    auto store = store_;
    const qint64 ts = clock_->nowMs();
    auto change = [store, dialogId, status, ts](SqlConnection& c) {
        const std::optional<Dialog> row = DialogRepository::getById(c, dialogId);
        // Setting the status it already has changes nothing: no new updatedAt, no mutation and no
        // notification.
        if (!row || row->status == status) {
            return false;
        }
        // Read before the change, because the sync below needs the status the conversation is
        // coming from and may itself alter it.
        const std::optional<Conversation> task = ConversationRepository::getById(c, row->conversationId);
        applyDialogStatusTransition(c, *row, status, ts);
        // Read again, as the first copy still holds the old status and times and the mutation must
        // describe the new ones.
        if (const std::optional<Dialog> updated = DialogRepository::getById(c, dialogId)) {
            store->recordDialogSyncMutationIfNeeded(c, *updated, {.status = true});
        }
        ConversationSyncOptions options;
        // The conversation's status follows its prompts, so changing one prompt can change it too.
        options.syncStatusFromDialogs = true;
        if (task) {
            options.moveConversationToTopOnStatusTransitionFrom = task->status;
        }
        store->postActionConversationSync(c, row->conversationId, options);
        DialogIndexRefresh::refresh(c, dialogId);
        return true;
    };
    const bool changedNow = co_await db_->transaction(change);
    if (!alive) {
        co_return;
    }
    if (!changedNow) {
        co_return;
    }
    // The index was refreshed inside the transaction, so a queued refresh for this prompt has
    // nothing left to do.
    clearPendingDialogIndexSyncForDialog(dialogId);
    if (context_ && context_->dialogId == dialogId) {
        // The open prompt is loaded anew, so the editor does not go on with the old status and
        // times.
        co_await reloadEditedDialog(dialogId);
        if (!alive) {
            co_return;
        }
    } else {
        notify();
    }
}

QCoro::Task<> ConversationEditorService::setAllDialogsStatus(QString conversationId, QString status)
{
    const LifetimeToken alive = guard_.token();
    if (!DialogStatus::isKnown(status)) {
        co_return;
    }
    // Holds the ids of the prompts that changed and the conversation's status before and after,
    // which together decide whether the listeners need to be told.
    struct Outcome {
        QStringList changed;
        std::optional<QString> before;
        std::optional<QString> after;
    };
    auto store = store_;
    const qint64 ts = clock_->nowMs();
    auto change = [store, conversationId, status, ts](SqlConnection& c) {
        Outcome outcome;
        const std::vector<Dialog> dialogs = DialogRepository::listDialogsForConversation(c, conversationId);
        if (dialogs.empty()) {
            // A conversation without prompts has nothing to set; both statuses stay unset and so
            // count as equal below.
            return outcome;
        }
        const std::optional<Conversation> task = ConversationRepository::getById(c, conversationId);
        if (task) {
            outcome.before = task->status;
        }
        for (const Dialog& dialog : dialogs) {
            // Prompts already in the wanted status keep their updatedAt. Setting OPEN, DONE, OPEN
            // to DONE updates two rows and records two mutations.
            if (dialog.status == status) {
                continue;
            }
            const QStringList fields = applyDialogStatusTransition(c, dialog, status, ts);
            const std::optional<Dialog> updated = DialogRepository::getById(c, dialog.id);
            LocalSyncMutationRecorder::recordMutation(c, store->context(),
                                                      {.entityType = SyncEntityType::dialog,
                                                       .entityId = dialog.id,
                                                       .operation = PendingMutationOperation::update,
                                                       .changedFields = dialogFields(*updated, fields)});
            outcome.changed << dialog.id;
        }
        // The conversation is synced once, after the loop, so its status comes from the final set
        // of prompts and not from a half-changed one.
        ConversationSyncOptions options;
        options.syncStatusFromDialogs = true;
        options.moveConversationToTopOnStatusTransitionFrom = outcome.before;
        store->postActionConversationSync(c, conversationId, options);
        for (const QString& id : outcome.changed) {
            DialogIndexRefresh::refresh(c, id);
        }
        if (const std::optional<Conversation> after = ConversationRepository::getById(c, conversationId)) {
            outcome.after = after->status;
        }
        return outcome;
    };
    const Outcome outcome = co_await db_->transaction(change);
    if (!alive) {
        co_return;
    }
    // A prompt of another conversation, or one that was skipped, is not among the changed ids, so
    // the editor is left alone in those cases.
    if (context_ && outcome.changed.contains(context_->dialogId)) {
        co_await reloadEditedDialog(context_->dialogId);
        co_return;
    }
    // Both are compared because the sync can move the conversation's status even when each prompt
    // already had the wanted one.
    if (!outcome.changed.isEmpty() || outcome.before != outcome.after) {
        notify();
    }
}

QCoro::Task<> ConversationEditorService::setConversationStatus(QString conversationId, QString status)
{
    if (!DialogStatus::isKnown(status)) {
        co_return;
    }
    auto store = store_;
    const qint64 ts = clock_->nowMs();
    auto change = [store, conversationId, status, ts](SqlConnection& c) {
        // Read before setDirect, so that the old status is still at hand for the comparison below.
        const std::optional<Conversation> task = ConversationRepository::getById(c, conversationId);
        if (!task) {
            return;
        }
        // Sets the status on the conversation itself. The sync below is not asked to derive it
        // from the prompts, as the prompt commands do.
        ConversationStatusSyncService::setDirect(c, store->context(), conversationId, status, ts);
        ConversationSyncOptions options;
        // Only a real change to open or executing asks for a move to the top; setting the same
        // status again, or any other one, does not.
        if (task->status != status && (status == DialogStatus::open || status == DialogStatus::executing)) {
            options.moveConversationToTopOnStatusTransitionFrom = task->status;
        }
        store->postActionConversationSync(c, conversationId, options);
    };
    co_await db_->transaction(change);
}

QCoro::Task<> ConversationEditorService::setConversationPriority(QString conversationId, qint64 priority)
{
    // Neither this command nor the next three take a lifetime token: the lambda holds its own
    // store pointer and no member is used after the await.
    auto store = store_;
    auto change = [store, conversationId, priority](SqlConnection& c) {
        ConversationRepository::setPriority(c, store->context(), conversationId, priority);
    };
    co_await db_->transaction(change);
}

QCoro::Task<> ConversationEditorService::togglePinnedForConversation(QString conversationId)
{
    auto store = store_;
    auto change = [store, conversationId](SqlConnection& c) {
        // The caller names no target state; the new value is worked out inside the transaction,
        // from what is stored there.
        ConversationRepository::togglePinnedForConversation(c, store->context(), conversationId);
    };
    co_await db_->transaction(change);
}

QCoro::Task<> ConversationEditorService::setConversationTaskNotes(QString conversationId, QString notes)
{
    auto store = store_;
    auto change = [store, conversationId, notes](SqlConnection& c) {
        ConversationRepository::setTaskNotes(c, store->context(), conversationId, notes);
    };
    co_await db_->transaction(change);
}

QCoro::Task<> ConversationEditorService::renameConversation(QString conversationId, QString title)
{
    auto store = store_;
    auto change = [store, conversationId, title](SqlConnection& c) {
        ConversationRepository::renameConversation(c, store->context(), conversationId, title);
        // A new title also runs the conversation sync, with default options and in the same
        // transaction.
        store->postActionConversationSync(c, conversationId, {});
    };
    co_await db_->transaction(change);
}

QCoro::Task<> ConversationEditorService::renameSelectedConversation(QString title)
{
    if (selectedConversationId_) {
        // The id is passed by value, so a selection that changes during the await does not
        // redirect the rename. Without a selection nothing happens.
        co_await renameConversation(*selectedConversationId_, title);
    }
}

QCoro::Task<> ConversationEditorService::moveConversationToProject(QString conversationId, QString projectId)
{
    const LifetimeToken alive = guard_.token();
    auto store = store_;
    auto move = [store, conversationId, projectId](SqlConnection& c) {
        const std::optional<Conversation> task = ConversationRepository::getById(c, conversationId);
        // A move to the project it is already in counts as no move, so nothing is written and the
        // view is not reset.
        if (!task || task->projectId == projectId) {
            return false;
        }
        // The intent is worked out for the target project, within the transaction that performs
        // the move.
        ConversationRepository::moveToProject(
            c, store->context(), conversationId, projectId, ConversationEditorStore::projectCreateDependencyMutationIntent(c, projectId));
        return true;
    };
    const bool moved = co_await db_->transaction(move);
    if (!alive) {
        co_return;
    }
    // Only the selected conversation has a view that depends on its project, so other moves leave
    // the editor as it is.
    if (moved && selectedConversationId_ == conversationId) {
        co_await resetSelectedConversationView();
    }
}

QCoro::Task<> ConversationEditorService::moveDialogUp(QString dialogId)
{
    // -1 moves the prompt one place towards the start of its conversation.
    co_await moveDialogByOffset(dialogId, -1);
}

QCoro::Task<> ConversationEditorService::moveDialogDown(QString dialogId)
{
    co_await moveDialogByOffset(dialogId, 1);
}

QCoro::Task<> ConversationEditorService::moveDialogByOffset(QString dialogId, int offset)
{
    // Reading the order and writing it happen in one transaction, so the new positions rest on the
    // list as it stood then.
    auto move = [dialogId, offset](SqlConnection& c) {
        const std::optional<Dialog> row = DialogRepository::getById(c, dialogId);
        if (!row) {
            return;
        }
        std::vector<Dialog> list = DialogRepository::listDialogsForConversation(c, row->conversationId);
        const auto it = std::find_if(list.begin(), list.end(), [&](const Dialog& d) { return d.id == dialogId; });
        const qsizetype index = it - list.begin();
        const qsizetype target = index + offset;
        // The first prompt cannot go up nor the last one down; both requests end without a write.
        if (target < 0 || target >= static_cast<qsizetype>(list.size())) {
            return;
        }
        // Copied before erase, which invalidates the iterator. The target needs no correction
        // after the removal: moving B down in A, B, C, D has target 2, the list becomes A, C, D,
        // and inserting at 2 gives A, C, B, D.
        Dialog moved = *it;
        list.erase(it);
        list.insert(list.begin() + target, moved);
        for (size_t i = 0; i < list.size(); ++i) {
            // Positions are numbered from 1 without gaps, and only rows whose number differs are
            // written. In the example above, with orders 1 to 4, only C (3 to 2) and B (2 to 3)
            // are updated.
            if (list[i].sortOrder != qint64(i) + 1) {
                DialogsCompanion update;
                update.sortOrder = qint64(i) + 1;
                DialogRepository::updateById(c, list[i].id, update);
            }
        }
    };
    co_await db_->transaction(move);
}

}  // namespace corvane
