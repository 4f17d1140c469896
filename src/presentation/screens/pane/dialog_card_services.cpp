#include "presentation/screens/pane/dialog_card_services.h"

#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_highlight_service.h"
#include "core/dialog_status.h"
#include "core/utils/detached_task.h"
#include "infrastructure/clipboard/prompt_clipboard_service.h"
#include "infrastructure/clipboard/saved_dialog_snapshot.h"
#include "infrastructure/media/attachment_intake.h"
#include "infrastructure/media/attachment_open_service.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "presentation/screens/pane/attachment_strip_rows.h"
#include "presentation/screens/pane/dialog_card_value.h"
#include "presentation/screens/pane/dialog_timeline_metrics.h"
#include "presentation/screens/workspace/workspace_preferences.h"
#include "presentation/widgets/anchored_dropdown_menu.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/workspace_dialogs.h"

#include <QtCore/QTimer>
#include <qcoro/qcorofuture.h>

namespace corvane {

namespace {

constexpr int kInfo = 0;
constexpr int kSuccess = 1;
constexpr int kError = 2;
const QString kCopyFailed = QStringLiteral("Copying to the clipboard failed.");
constexpr int kDownloadTimeoutMs = 8000;

QList<SavedDialogAttachment> snapshotAttachments(const std::vector<Attachment>& rows)
{
    QList<SavedDialogAttachment> attachments;
    for (const Attachment& row : rows) {
        attachments.append({row.originalFilename, row.storagePath, row.mimeType});
    }
    return attachments;
}

}  // namespace

QString promptTargetCopyLabel(PromptTarget target)
{
    switch (target) {
    case PromptTarget::codexCli:
        return QStringLiteral("Codex CLI");
    case PromptTarget::claudeCodeCli:
        return QStringLiteral("Claude CLI");
    case PromptTarget::codexWeb:
        return QStringLiteral("others");
    default:
        return promptTargetLabel(target);
    }
}

QList<PromptTargetMenuRow> promptTargetMenuRows(PromptTarget current)
{
    QList<PromptTargetMenuRow> rows;
    for (PromptTarget target : {PromptTarget::codexCli, PromptTarget::claudeCodeCli, PromptTarget::codexWeb}) {
        const QString label = promptTargetCopyLabel(target);
        rows.append({target, label == QStringLiteral("others") ? label : QStringLiteral("to ") + label,
                     target == current});
    }
    return rows;
}

PromptCopyToast promptCopyToast(PromptTarget target, const PromptClipboardCopyResult& result)
{
    const QString label = promptTargetLabel(target);
    if (result.awaitingMoreCopySteps) {
        return {target == PromptTarget::codexWeb
                    ? QStringLiteral("Text copied. Click Copy again to copy attachments.")
                    : QStringLiteral("Prompt text copied for ") + label
                          + QStringLiteral(". Click Copy again to copy attachments."),
                kInfo};
    }
    if (!result.copiedAllAttachments) {
        return {QStringLiteral("Prompt text copied, but some attachments could not be added to the clipboard."), kInfo};
    }
    if (target == PromptTarget::claudeCodeCli) {
        return {QStringLiteral("Copied for Claude CLI."), kSuccess};
    }
    if (target == PromptTarget::codexWeb) {
        if (result.hasExternalAttachments && result.copiedExternalItems) {
            return {QStringLiteral("Attachments copied. Click Copy again to copy text."), kSuccess};
        }
        return {QStringLiteral("Text copied."), kSuccess};
    }
    return {QStringLiteral("Copied for ") + label + u'.', kSuccess};
}

DialogCardServices::DialogCardServices(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
    if (c_.preferences) {
        connect(c_.preferences, &WorkspacePreferences::changed, this, &DialogCardServices::promptTargetChanged);
    }
    if (c_.importActivity) {
        connect(c_.importActivity, &AttachmentImportActivity::changed, this, [this] {
            ++importRevision_;
            emit importRevisionChanged();
        });
    }
}

DialogCardServices::~DialogCardServices()
{
    dispose();
}

void DialogCardServices::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    guard_.end();
    if (pendingMenu_) {
        auto pending = std::exchange(pendingMenu_, nullptr);
        pending->addResult(std::nullopt);
        pending->finish();
    }
    for (const QPointer<AttachmentStripRows>& rows : std::as_const(rows_)) {
        delete rows.data();
    }
    rows_.clear();
}

PromptTarget DialogCardServices::promptTarget() const
{
    if (!c_.preferences) {
        return PromptTarget::codexCli;
    }
    return promptTargetFromName(c_.preferences->promptTarget()).value_or(PromptTarget::codexCli);
}

QString DialogCardServices::promptTargetName() const
{
    return corvane::promptTargetName(promptTarget());
}

AttachmentStripRows* DialogCardServices::attachmentRows(const QString& dialogId)
{
    if (!guard_.alive() || !c_.attachments || dialogId.isEmpty()) {
        return nullptr;
    }
    QPointer<AttachmentStripRows>& rows = rows_[dialogId];
    if (!rows) {
        // Owned here, so a recycled card finds the stream (and its last rows) again.
        rows = new AttachmentStripRows(*c_.attachments, dialogId, this);
    }
    return rows.data();
}

bool DialogCardServices::isImportingAttachments(const QString& dialogId) const
{
    return c_.importActivity && c_.importActivity->isLoadingForDialog(dialogId);
}

QVariantList DialogCardServices::entryHighlights(const QString& entryId, const QString& text) const
{
    if (!c_.quickSearch || !c_.highlights) {
        return {};
    }
    return highlightsToVariant(resolvedEntryHighlights(entryId, *c_.quickSearch, *c_.highlights, text));
}

void DialogCardServices::toast(const QString& message, int tone, qint64 durationMs)
{
    if (guard_.alive() && c_.toasts) {
        c_.toasts->show(message, durationMs, tone);
    }
}

void DialogCardServices::reportTarget(PromptTarget target)
{
    if (c_.preferences) {
        c_.preferences->setPromptTarget(corvane::promptTargetName(target));
    }
}

// --- Copy ---------------------------------------------------------------

void DialogCardServices::copyDialog(const QVariant& card)
{
    const DialogCardValue value = card.value<DialogCardValue>();
    if (!value.valid()) {
        return;
    }
    runDetached(copyDialogItem(value.item, std::nullopt, false), QStringLiteral("copy_dialog"));
}

void DialogCardServices::openCardTargetMenu(const QVariant& card, const QRectF& sceneAnchor)
{
    const DialogCardValue value = card.value<DialogCardValue>();
    if (!value.valid()) {
        return;
    }
    runDetached(openCardTargetMenuTask(value.item, sceneAnchor), QStringLiteral("copy_target_menu"));
}

void DialogCardServices::copyPrimary()
{
    runDetached(copyPrimaryTask(), QStringLiteral("copy_primary"));
}

void DialogCardServices::openCopyTargetMenu()
{
    runDetached(openCopyTargetMenuTask(), QStringLiteral("copy_target_menu"));
}

void DialogCardServices::copyComposer()
{
    runDetached(copyComposerWithTarget(promptTarget(), false), QStringLiteral("copy_composer"));
}

void DialogCardServices::copyComposerToTarget(const QString& targetName)
{
    const std::optional<PromptTarget> target = promptTargetFromName(targetName);
    if (!target) {
        return;
    }
    reportTarget(*target);
    runDetached(copyComposerWithTarget(*target, true), QStringLiteral("copy_composer"));
}

void DialogCardServices::openComposerTargetMenu(const QRectF& sceneAnchor)
{
    auto run = [](DialogCardServices* self, QRectF anchor) -> QCoro::Task<> {
        const LifetimeToken alive = self->guard_.token();
        const std::optional<PromptTarget> chosen = co_await self->showTargetMenu(anchor);
        if (chosen && alive) {
            self->reportTarget(*chosen);
            co_await self->copyComposerWithTarget(*chosen, true);
        }
    };
    runDetached(run(this, sceneAnchor), QStringLiteral("copy_target_menu"));
}

QCoro::Task<> DialogCardServices::copyDialogItem(DialogListItem item, std::optional<PromptTarget> targetOverride,
                                                 bool resetCopyCycle)
{
    const LifetimeToken alive = guard_.token();
    try {
        // Reading the rows is guarded too: a failed read is a failed copy.
        const std::vector<Attachment> rows = co_await c_.attachments->listAttachments(item.dialog.id);
        if (!alive) {
            co_return;
        }
        const PromptTarget target = targetOverride.value_or(promptTarget());
        SavedDialogSnapshot snapshot{item.dialog.id, dialogBodyText(item), snapshotAttachments(rows)};
        const bool moveToExecuting = c_.preferences && c_.preferences->setExecutingOnCopyWhenOpen()
                                     && item.dialog.status == QStringLiteral("OPEN");
        ConversationEditorService* editor = c_.editor;
        const QString dialogId = item.dialog.id;
        std::function<QCoro::Task<>()> afterCopy = [moveToExecuting, editor, dialogId]() -> QCoro::Task<> {
            if (moveToExecuting && editor) {
                co_await editor->setDialogStatus(dialogId, QStringLiteral("EXECUTING"));
            }
        };
        co_await copySnapshot(std::move(snapshot), std::move(afterCopy), resetCopyCycle, target);
    } catch (const std::exception&) {
        if (alive) {
            toast(kCopyFailed, kError);
        }
    }
}

QCoro::Task<> DialogCardServices::copyComposerWithTarget(PromptTarget target, bool resetCopyCycle)
{
    const LifetimeToken alive = guard_.token();
    if (!c_.editor || !c_.editor->context()) {
        co_return;
    }
    const QString dialogId = c_.editor->context()->dialogId;
    try {
        const std::vector<Attachment> rows = co_await c_.attachments->listAttachments(dialogId);
        if (!alive) {
            co_return;
        }
        const std::optional<Dialog> dialog = co_await c_.dialogs->getById(dialogId);
        if (!alive) {
            co_return;
        }
        SavedDialogSnapshot snapshot{dialogId, c_.editor->composerController()->text(), snapshotAttachments(rows)};
        const bool moveToExecuting = c_.preferences && c_.preferences->setExecutingOnCopyWhenOpen() && dialog
                                     && dialog->status == QStringLiteral("OPEN");
        ConversationEditorService* editor = c_.editor;
        std::function<QCoro::Task<>()> afterCopy = [moveToExecuting, editor, dialogId]() -> QCoro::Task<> {
            if (moveToExecuting) {
                co_await editor->setDialogStatus(dialogId, QStringLiteral("EXECUTING"));
            }
        };
        co_await copySnapshot(std::move(snapshot), std::move(afterCopy), resetCopyCycle, target);
    } catch (const std::exception&) {
        if (alive) {
            toast(kCopyFailed, kError);
        }
    }
}

QCoro::Task<> DialogCardServices::copySnapshot(SavedDialogSnapshot snapshot, std::function<QCoro::Task<>()> afterCopy,
                                               bool resetCopyCycle, PromptTarget target)
{
    const LifetimeToken alive = guard_.token();
    try {
        PromptClipboardService* clipboard = c_.clipboard;
        reportTarget(target);
        const PromptClipboardCopyResult result =
            co_await clipboard->copySavedDialog(std::move(snapshot), target, resetCopyCycle);
        if (!alive) {
            co_return;
        }
        co_await afterCopy();
        if (!alive) {
            co_return;
        }
        const PromptCopyToast shown = promptCopyToast(target, result);
        toast(shown.message, shown.tone);
    } catch (const std::exception&) {
        if (alive) {
            toast(kCopyFailed, kError);
        }
    }
}

QCoro::Task<std::optional<DialogListItem>> DialogCardServices::activeDialogItem()
{
    if (!c_.editor || !c_.editor->context() || !c_.database) {
        co_return std::nullopt;
    }
    const QString dialogId = c_.editor->context()->dialogId;
    auto read = [dialogId](SqlConnection& connection) {
        return DialogRepository::dialogListItemById(connection, dialogId);
    };
    co_return co_await c_.database->execute(std::move(read));
}

QCoro::Task<> DialogCardServices::copyPrimaryTask()
{
    const LifetimeToken alive = guard_.token();
    if (c_.composerHasFocus && c_.composerHasFocus()) {
        co_await copyComposerWithTarget(promptTarget(), false);
        co_return;
    }
    const std::optional<DialogListItem> item = co_await activeDialogItem();
    if (item && alive) {
        co_await copyDialogItem(*item, std::nullopt, false);
    }
}

QCoro::Task<> DialogCardServices::openCopyTargetMenuTask()
{
    const LifetimeToken alive = guard_.token();
    if (c_.composerHasFocus && c_.composerHasFocus()) {
        const std::optional<QRectF> anchor = c_.composerTargetAnchor ? c_.composerTargetAnchor() : std::nullopt;
        if (!anchor) {
            co_return;
        }
        const std::optional<PromptTarget> chosen = co_await showTargetMenu(*anchor);
        if (chosen && alive) {
            reportTarget(*chosen);
            co_await copyComposerWithTarget(*chosen, true);
        }
        co_return;
    }
    const std::optional<DialogListItem> item = co_await activeDialogItem();
    if (!item || !alive) {
        co_return;
    }
    std::optional<QRectF> anchor = cardAnchor(item->dialog.id);
    if (!anchor && c_.headerAnchor) {
        anchor = c_.headerAnchor();
    }
    if (!anchor) {
        co_return;
    }
    co_await openCardTargetMenuTask(*item, *anchor);
}

QCoro::Task<> DialogCardServices::openCardTargetMenuTask(DialogListItem item, QRectF anchor)
{
    const LifetimeToken alive = guard_.token();
    const std::optional<PromptTarget> chosen = co_await showTargetMenu(anchor);
    if (chosen && alive) {
        co_await copyDialogItem(std::move(item), *chosen, true);
    }
}

QCoro::Task<std::optional<PromptTarget>> DialogCardServices::showTargetMenu(QRectF anchor)
{
    if (!guard_.alive()) {
        co_return std::nullopt;
    }
    if (c_.targetMenu) {
        co_return co_await c_.targetMenu(anchor, promptTarget());
    }
    if (c_.menus) {
        QList<AnchoredDropdownMenuEntry> entries;
        for (const PromptTargetMenuRow& row : promptTargetMenuRows(promptTarget())) {
            const QString name = corvane::promptTargetName(row.target);
            entries.append({name, row.label, QStringLiteral("promptTargetMenuItem-") + name,
                            QVariantMap{{QStringLiteral("checked"), row.checked}}});
        }
        QString barrier = QStringLiteral("Copy target menu");
        QVariant selected = promptTargetName();
        const std::optional<QVariant> chosen =
            co_await showAnchoredDropdownMenu(c_.menus, anchor, std::move(barrier), std::move(selected), std::move(entries));
        if (!chosen) {
            co_return std::nullopt;
        }
        co_return promptTargetFromName(chosen->toString());
    }
    // One menu at a time: a new request dismisses the old.
    answerTargetMenu(QString());
    auto promise = std::make_shared<QPromise<std::optional<PromptTarget>>>();
    promise->start();
    pendingMenu_ = promise;
    emit targetMenuRequested(anchor, targetMenuRows());
    const QFuture<std::optional<PromptTarget>> answered = promise->future();
    co_return co_await answered;
}

void DialogCardServices::answerTargetMenu(const QString& targetName)
{
    if (!pendingMenu_) {
        return;
    }
    auto pending = std::exchange(pendingMenu_, nullptr);
    pending->addResult(promptTargetFromName(targetName));
    pending->finish();
}

QVariantList DialogCardServices::targetMenuRows() const
{
    QVariantList rows;
    for (const PromptTargetMenuRow& row : promptTargetMenuRows(promptTarget())) {
        rows.append(QVariantMap{{QStringLiteral("target"), corvane::promptTargetName(row.target)},
                                {QStringLiteral("label"), row.label},
                                {QStringLiteral("checked"), row.checked}});
    }
    return rows;
}

void DialogCardServices::registerCard(const QString& dialogId, QQuickItem* item)
{
    if (item) {
        cards_.insert(dialogId, item);
    }
}

void DialogCardServices::unregisterCard(const QString& dialogId, QQuickItem* item)
{
    const auto it = cards_.constFind(dialogId);
    if (it != cards_.constEnd() && it.value() == item) {
        cards_.remove(dialogId);
    }
}

std::optional<QRectF> DialogCardServices::cardAnchor(const QString& dialogId) const
{
    const QPointer<QQuickItem> item = cards_.value(dialogId);
    if (!item || !item->window() || !item->isVisible()) {
        return std::nullopt;
    }
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// --- Status, delete, tags --------------------------------------------------

void DialogCardServices::cycleStatus(const QString& dialogId, const QString& status)
{
    runDetached(cycleStatusTask(dialogId, status), QStringLiteral("cycle_status"));
}

void DialogCardServices::requestDelete(const QString& dialogId)
{
    runDetached(deleteDialogTask(dialogId), QStringLiteral("delete_dialog"));
}

void DialogCardServices::removeTag(const QString& dialogId, const QString& tagName)
{
    runDetached(removeTagTask(dialogId, tagName), QStringLiteral("remove_tag"));
}

QCoro::Task<> DialogCardServices::cycleStatusTask(QString dialogId, QString status)
{
    const LifetimeToken alive = guard_.token();
    if (!c_.editor) {
        co_return;
    }
    try {
        QString next = DialogStatus::next(status);
        co_await c_.editor->setDialogStatus(dialogId, std::move(next));
    } catch (const std::exception& error) {
        if (alive) toast(QString::fromUtf8(error.what()), kError);
    }
}

QCoro::Task<> DialogCardServices::deleteDialogTask(QString dialogId)
{
    const LifetimeToken alive = guard_.token();
    if (!c_.editor || (!c_.confirm && !c_.dialogLayer)) {
        co_return;
    }
    QString title = QStringLiteral("Delete prompt?");
    QString message =
        QStringLiteral("Are you sure you want to delete this prompt? Its saved versions and attachments will be removed.");
    bool confirmed = false;
    if (c_.confirm) {
        confirmed = co_await c_.confirm(std::move(title), std::move(message));
    } else {
        confirmed = co_await showDeleteConfirmationDialog(c_.dialogLayer, std::move(message), std::move(title));
    }
    if (!confirmed || !alive) {
        co_return;
    }
    try {
        co_await c_.editor->deleteDialog(dialogId);
    } catch (const std::exception& error) {
        if (alive) toast(QString::fromUtf8(error.what()), kError);
    }
}

QCoro::Task<> DialogCardServices::removeTagTask(QString dialogId, QString tagName)
{
    const LifetimeToken alive = guard_.token();
    if (!c_.editor) {
        co_return;
    }
    try {
        co_await c_.editor->removeTagFromDialog(dialogId, tagName);
    } catch (const std::exception& error) {
        if (alive) toast(QString::fromUtf8(error.what()), kError);
    }
}

// --- Attachments -------------------------------------------------------------

std::optional<Attachment> DialogCardServices::knownAttachment(const QString& attachmentId) const
{
    for (const QPointer<AttachmentStripRows>& rows : rows_) {
        if (!rows) continue;
        for (const Attachment& row : rows->rows()) {
            if (row.id == attachmentId) {
                return row;
            }
        }
    }
    return std::nullopt;
}

void DialogCardServices::openAttachment(const QString& attachmentId)
{
    runDetached(openAttachmentTask(attachmentId), QStringLiteral("open_attachment"));
}

void DialogCardServices::downloadAttachment(const QString& attachmentId)
{
    runDetached(downloadAttachmentTask(attachmentId), QStringLiteral("download_attachment"));
}

void DialogCardServices::removeAttachment(const QString& attachmentId)
{
    runDetached(removeAttachmentTask(attachmentId), QStringLiteral("remove_attachment"));
}

QCoro::Task<> DialogCardServices::openAttachmentTask(QString attachmentId)
{
    const LifetimeToken alive = guard_.token();
    const std::optional<Attachment> row = knownAttachment(attachmentId);
    if (!row || !c_.opener) {
        co_return;
    }
    // A named descriptor: g++ 12 destroys a braced temporary inside a co_await twice.
    AttachmentDescriptor descriptor{row->originalFilename, row->storagePath, row->mimeType};
    const AttachmentOpenOutcome outcome = co_await c_.opener->openAttachment(std::move(descriptor));
    if (alive && outcome.message) {
        toast(*outcome.message, kInfo);
    }
}

QCoro::Task<> DialogCardServices::removeAttachmentTask(QString attachmentId)
{
    const LifetimeToken alive = guard_.token();
    const std::optional<Attachment> row = knownAttachment(attachmentId);
    if (!row || !c_.editor) {
        co_return;
    }
    try {
        co_await c_.editor->removeAttachment(attachmentId);
    } catch (const std::exception& error) {
        // The row stays, so its tile stays; say why.
        if (alive) {
            toast(QStringLiteral("Could not remove ") + row->originalFilename + QStringLiteral(": ")
                      + QString::fromUtf8(error.what()),
                  kError);
        }
        co_return;
    }
    if (alive) {
        toast(QStringLiteral("Removed ") + row->originalFilename, kSuccess);
    }
}

QCoro::Task<> DialogCardServices::downloadAttachmentTask(QString attachmentId)
{
    const LifetimeToken alive = guard_.token();
    const std::optional<Attachment> row = knownAttachment(attachmentId);
    if (!row) {
        co_return;
    }
    const QString fileName = row->originalFilename;
    toast(QStringLiteral("Preparing ") + fileName + QStringLiteral("…"), kInfo, 900);
    // The copy runs on; after 8 s the toast says it failed.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto finish = [promise](std::optional<QString> result) {
        if (!promise->future().isFinished()) {
            promise->addResult(std::move(result));
            promise->finish();
        }
    };
    auto copy = [](std::optional<QString> name, std::optional<AppStorageLayout> layout, QString path,
                   std::optional<QString> downloads,
                   std::function<void(std::optional<QString>)> done) -> QCoro::Task<> {
        // One co_await per statement: g++ 12 destroys the result of a co_await
        // inside a conditional expression twice.
        std::optional<QString> saved;
        if (downloads) {
            saved = co_await downloadStoredAttachment(*name, std::move(layout), std::move(path), downloads);
        } else {
            saved = co_await downloadStoredAttachment(*name, std::move(layout), std::move(path));
        }
        done(std::move(saved));
    };
    runDetached(copy(fileName, c_.storageLayout, row->storagePath, c_.downloadsDirectory, finish),
                QStringLiteral("download_attachment"));
    QTimer::singleShot(kDownloadTimeoutMs, [finish] { finish(std::nullopt); });
    const QFuture<std::optional<QString>> done = promise->future();
    const std::optional<QString> saved = co_await done;
    if (!alive) {
        co_return;
    }
    if (saved) {
        toast(QStringLiteral("Downloaded ") + fileName + u'\n' + *saved, kSuccess);
    } else {
        toast(QStringLiteral("Could not download ") + fileName, kError);
    }
}

}  // namespace corvane
