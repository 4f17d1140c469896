// Puts one saved prompt on the system clipboard for a chosen coding agent:
// plain text written here, or text and attachment paths handed to the host
// over "corvane/clipboard_bundle", falling back to plain text when the host
// cannot take them. Codex Web copies alternate between the text and the
// attachments of the same prompt.
#pragma once

#include "infrastructure/clipboard/prompt_clipboard_copy.h"

#include <QtCore/QHash>
#include <qcoro/qcorotask.h>

#include <functional>

namespace corvane {

class BinaryMessenger;

inline const QString kClipboardBundleChannelName = QStringLiteral("corvane/clipboard_bundle");

struct PromptClipboardCopyResult {
    bool copiedAllAttachments = false;
    bool hasExternalAttachments = false;
    bool copiedExternalItems = false;
    // This copy placed the first of two parts; the next copy of the same
    // prompt places the rest (Codex Web only).
    bool awaitingMoreCopySteps = false;

    friend bool operator==(const PromptClipboardCopyResult&, const PromptClipboardCopyResult&) = default;
};

class PromptClipboardService {
public:
    virtual ~PromptClipboardService() = default;
    virtual QCoro::Task<PromptClipboardCopyResult> copySavedDialog(SavedDialogSnapshot snapshot,
                                                                   PromptTarget target,
                                                                   bool resetCopyCycle = false) = 0;
};

enum class WebPromptClipboardSegment { text, attachments };

// Per prompt, which part the next Codex Web copy places; in memory only.
class WebPromptClipboardCycle {
public:
    WebPromptClipboardSegment segmentFor(const SavedDialogSnapshot& snapshot, bool restart);
    void recordTextCopied(const SavedDialogSnapshot& snapshot);
    void recordAttachmentsCopied(const SavedDialogSnapshot& snapshot);
    void clear(const SavedDialogSnapshot& snapshot) { cursors_.remove(snapshot.dialogId); }

    // Equal for equal text and attachments (names, paths, types, order) within a run.
    static size_t signatureOf(const SavedDialogSnapshot& snapshot);

private:
    struct Cursor {
        size_t signature = 0;
        WebPromptClipboardSegment segment = WebPromptClipboardSegment::text;
    };
    void record(const SavedDialogSnapshot& snapshot, WebPromptClipboardSegment next);
    QHash<QString, Cursor> cursors_;
};

class PlatformPromptClipboardService final : public PromptClipboardService {
public:
    // Replaces the whole clipboard with one plain text; throws on failure.
    using PlainTextWriter = std::function<void(const QString& text)>;

    // messenger: the host's, or null when there is no host (plain text only).
    // It must outlive the service.
    PlatformPromptClipboardService(std::vector<std::shared_ptr<const PromptClipboardCopy>> copies,
                                   BinaryMessenger* messenger, PlainTextWriter writer = {});

    QCoro::Task<PromptClipboardCopyResult> copySavedDialog(SavedDialogSnapshot snapshot,
                                                           PromptTarget target,
                                                           bool resetCopyCycle = false) override;

    // The system clipboard's plain-text writer.
    static void writeSystemClipboardText(const QString& text);

    // Shared with copies in flight, which may outlive the service's scope.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace corvane
