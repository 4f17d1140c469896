/*
 * Carries one copy request from the saved prompt to the clipboard. copySavedDialog hands the
 * shared State to copyDialog, which looks up the target's copy, awaits its plan and then either
 * sends text and paths to the host or writes plain text itself. A refusal by the host leads to the
 * plan's fallback text. Codex Web goes through copyForCodexWeb instead, where
 * WebPromptClipboardCycle remembers by dialog id which part comes next; that memory moves on only
 * after a part has been placed, so a failed copy repeats the same part.
 */
#include "infrastructure/clipboard/prompt_clipboard_service.h"

#include "core/utils/method_channel.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace corvane {

namespace {

QFuture<MethodReply> invokeOnChannel(BinaryMessenger& messenger, const QString& method,
                                     const QVariant& arguments)
{
    // QPromise can only be moved, so the callback holds it through a shared_ptr, which also keeps
    // it alive after this function has returned and the reply is still due.
    auto promise = std::make_shared<QPromise<MethodReply>>();
    promise->start();
    QFuture<MethodReply> future = promise->future();
    MethodChannel channel(messenger, kClipboardBundleChannelName);
    channel.invokeMethod(method, arguments, [promise](const MethodReply& reply) {
        promise->addResult(reply);
        promise->finish();
    });
    return future;
}

QVariantList toVariantList(const QStringList& strings)
{
    QVariantList list;
    list.reserve(strings.size());
    for (const QString& s : strings) {
        list.append(s);
    }
    return list;
}

}  // namespace

struct PlatformPromptClipboardService::State {
    PromptClipboardCopyCatalog catalog;
    WebPromptClipboardCycle cycle;
    BinaryMessenger* messenger = nullptr;
    PlainTextWriter writer;
};

namespace {

using State = PlatformPromptClipboardService::State;

enum class BundleOutcome { copied, refused };

// Text and lists are taken by value: the coroutine may be suspended while the host works, and
// references to the caller's objects could dangle by then.
QCoro::Task<BundleOutcome> sendBundle(BinaryMessenger* messenger, QString text, QStringList imagePaths,
                                      QStringList filePaths, PromptTarget target)
{
    // Having no host counts as a refusal, so callers need only one fallback path.
    if (messenger == nullptr) {
        co_return BundleOutcome::refused;
    }
    QVariantMap arguments;
    arguments.insert(QStringLiteral("text"), text);
    arguments.insert(QStringLiteral("imagePaths"), toVariantList(imagePaths));
    arguments.insert(QStringLiteral("filePaths"), toVariantList(filePaths));
    arguments.insert(QStringLiteral("target"), promptTargetName(target));
    QFuture<MethodReply> pending = invokeOnChannel(*messenger, QStringLiteral("copyPromptBundle"), arguments);
    const MethodReply reply = co_await pending;
    // A missing handler, "not implemented" and any host error all mean the
    // items did not reach the clipboard; the code and message are not read.
    co_return reply.kind == MethodReply::Kind::Success ? BundleOutcome::copied : BundleOutcome::refused;
}

// Places one of the two parts per call. For a prompt with two images the first copy writes the
// text and returns awaitingMoreCopySteps, the second sends both images and reports all attachments
// copied, and the third begins with the text again.
QCoro::Task<PromptClipboardCopyResult> copyForCodexWeb(std::shared_ptr<State> state,
                                                       SavedDialogSnapshot snapshot,
                                                       PromptClipboardCopyPlan plan, bool resetCopyCycle)
{
    // Without attachments the text is the whole prompt, so there is no second step and no cursor
    // to keep.
    if (snapshot.attachments.isEmpty()) {
        state->cycle.clear(snapshot);
        state->writer(snapshot.text);
        co_return PromptClipboardCopyResult{true, false, true, false};
    }
    if (state->cycle.segmentFor(snapshot, resetCopyCycle) == WebPromptClipboardSegment::attachments) {
        // The text is sent empty because the previous copy already placed it.
        const BundleOutcome outcome = co_await sendBundle(state->messenger, QString(), plan.imagePaths,
                                                          plan.filePaths, PromptTarget::codexWeb);
        if (outcome == BundleOutcome::copied) {
            state->cycle.recordAttachmentsCopied(snapshot);
            co_return PromptClipboardCopyResult{true, true, true, false};
        }
        // The cursor still points at the attachments, so the next copy tries them again.
        co_return PromptClipboardCopyResult{false, true, false, false};
    }
    // The write comes before the record: if the writer throws, the cursor stays as it was.
    state->writer(snapshot.text);
    state->cycle.recordTextCopied(snapshot);
    co_return PromptClipboardCopyResult{false, true, false, true};
}

QCoro::Task<PromptClipboardCopyResult> copyDialog(std::shared_ptr<State> state, SavedDialogSnapshot snapshot,
                                                  PromptTarget target, bool resetCopyCycle)
{
    // Held in a local so that the copy object outlives the suspension of its own buildPlan.
    const std::shared_ptr<const PromptClipboardCopy> copy = state->catalog.forTarget(target);
    if (!copy) {
        throw std::logic_error("No clipboard copy for the Codex CLI target.");
    }
    // The snapshot is passed as a copy since it is needed again below. A plan that fails throws
    // here, before the clipboard or the cycle is touched.
    const PromptClipboardCopyPlan plan = co_await copy->buildPlan(snapshot);

    if (target == PromptTarget::codexWeb) {
        co_return co_await copyForCodexWeb(state, std::move(snapshot), plan, resetCopyCycle);
    }
    // Any other target starts the prompt's Codex Web cycle over.
    state->cycle.clear(snapshot);

    if (plan.hasExternalAttachments()) {
        const BundleOutcome outcome = co_await sendBundle(state->messenger, plan.textForClipboard(true),
                                                          plan.imagePaths, plan.filePaths, target);
        if (outcome == BundleOutcome::copied) {
            co_return PromptClipboardCopyResult{plan.copiedAllAttachments(true), true, true, false};
        }
        // With three attachments, one inlined and two sent as images, the host path gives 1 + 2 >=
        // 3 and reports all copied; this path gives 1 + 0 >= 3 and reports that some are missing.
        state->writer(plan.fallbackText);
        co_return PromptClipboardCopyResult{plan.copiedAllAttachments(false), true, false, false};
    }
    // With no external items textForClipboard returns textWithExternalItems whatever its argument.
    state->writer(plan.textForClipboard(false));
    co_return PromptClipboardCopyResult{plan.copiedAllAttachments(false), false, true, false};
}

}  // namespace

size_t WebPromptClipboardCycle::signatureOf(const SavedDialogSnapshot& snapshot)
{
    size_t seed = qHash(snapshot.text);
    for (const SavedDialogAttachment& attachment : snapshot.attachments) {
        // Whether a MIME type is present is hashed on its own, so a missing type and an empty one
        // give different input.
        const size_t item = qHashMulti(0, attachment.fileName, attachment.storagePath,
                                       attachment.mimeType.has_value(),
                                       attachment.mimeType.value_or(QString()));
        seed = qHashMulti(0, seed, item);
    }
    return seed;
}

WebPromptClipboardSegment WebPromptClipboardCycle::segmentFor(const SavedDialogSnapshot& snapshot, bool restart)
{
    if (snapshot.attachments.isEmpty()) {
        clear(snapshot);
        return WebPromptClipboardSegment::text;
    }
    // The stored cursor is left alone here; recordTextCopied overwrites it once the text has been
    // written.
    if (restart) {
        return WebPromptClipboardSegment::text;
    }
    // A prompt edited since its last copy no longer matches the stored signature and starts over
    // with the text, so attachments are not placed as the second half of a text that has changed.
    const auto it = cursors_.constFind(snapshot.dialogId);
    if (it != cursors_.constEnd() && it->signature == signatureOf(snapshot)) {
        return it->segment;
    }
    return WebPromptClipboardSegment::text;
}

void WebPromptClipboardCycle::record(const SavedDialogSnapshot& snapshot, WebPromptClipboardSegment next)
{
    if (snapshot.attachments.isEmpty()) {
        clear(snapshot);
        return;
    }
    // Insert replaces the entry for this dialog id, so a prompt has at most one cursor.
    cursors_.insert(snapshot.dialogId, Cursor{signatureOf(snapshot), next});
}

void WebPromptClipboardCycle::recordTextCopied(const SavedDialogSnapshot& snapshot)
{
    record(snapshot, WebPromptClipboardSegment::attachments);
}

void WebPromptClipboardCycle::recordAttachmentsCopied(const SavedDialogSnapshot& snapshot)
{
    record(snapshot, WebPromptClipboardSegment::text);
}

// An empty writer is replaced by the system clipboard's, so state->writer can be called without a
// check.
PlatformPromptClipboardService::PlatformPromptClipboardService(
    std::vector<std::shared_ptr<const PromptClipboardCopy>> copies, BinaryMessenger* messenger,
    PlainTextWriter writer)
    : state_(std::make_shared<State>(State{PromptClipboardCopyCatalog(std::move(copies)), {}, messenger,
                                           writer ? std::move(writer) : PlainTextWriter(&writeSystemClipboardText)}))
{
}

// QClipboard belongs to the GUI thread, so this writer has to be called there.
void PlatformPromptClipboardService::writeSystemClipboardText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        throw std::runtime_error("The clipboard is not available.");
    }
    clipboard->setText(text);
}

// Not a coroutine itself: copyDialog's frame holds its own reference to state_ and nothing of this
// object.
QCoro::Task<PromptClipboardCopyResult> PlatformPromptClipboardService::copySavedDialog(
    SavedDialogSnapshot snapshot, PromptTarget target, bool resetCopyCycle)
{
    return copyDialog(state_, std::move(snapshot), target, resetCopyCycle);
}

}  // namespace corvane
