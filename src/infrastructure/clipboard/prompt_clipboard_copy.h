// How a prompt with its attachments is shaped for one coding agent: which text
// goes to the clipboard, which attachments travel as image or file items,
// which text attachments are written into the text as fenced blocks, and
// which are only named. Planning reads text attachments but writes nothing.
#pragma once

#include "infrastructure/clipboard/prompt_target.h"
#include "infrastructure/clipboard/saved_dialog_snapshot.h"
#include "infrastructure/storage/app_storage_layout.h"

#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// A text attachment larger than this is not inlined but only named: a paste
// of a whole log would swamp the prompt, and reading it would hold it all in
// memory on every copy.
inline constexpr qint64 kMaxInlinedTextAttachmentBytes = 1024 * 1024;

struct PromptClipboardCopyPlan {
    QString textWithExternalItems;  // for when the image and file items reach the clipboard
    QString fallbackText;           // for when they do not
    QStringList imagePaths;         // absolute, attachment order
    QStringList filePaths;          // absolute, attachment order
    int attachmentCount = 0;
    int inlinedCount = 0;

    int externalAttachmentCount() const { return int(imagePaths.size() + filePaths.size()); }
    bool hasExternalAttachments() const { return externalAttachmentCount() > 0; }
    const QString& textForClipboard(bool externalItemsCopied) const
    {
        return !hasExternalAttachments() || externalItemsCopied ? textWithExternalItems : fallbackText;
    }
    bool copiedAllAttachments(bool externalItemsCopied) const
    {
        return inlinedCount + (externalItemsCopied ? externalAttachmentCount() : 0) >= attachmentCount;
    }
};

class PromptClipboardCopy {
public:
    virtual ~PromptClipboardCopy() = default;
    virtual PromptTarget target() const = 0;
    // Fails when a text attachment cannot be read or a stored path leaves the
    // attachments folder; never yields a partial plan.
    virtual QCoro::Task<PromptClipboardCopyPlan> buildPlan(SavedDialogSnapshot snapshot) const = 0;
};

// Command-line agents: text attachments inlined as fenced blocks, images and
// other files as items named in the text.
class CodexCliClipboardCopy : public PromptClipboardCopy {
public:
    explicit CodexCliClipboardCopy(std::optional<AppStorageLayout> layout,
                                   bool includeAttachmentPaths = false)
        : layout_(std::move(layout)), includeAttachmentPaths_(includeAttachmentPaths)
    {
    }
    PromptTarget target() const override { return PromptTarget::codexCli; }
    QCoro::Task<PromptClipboardCopyPlan> buildPlan(SavedDialogSnapshot snapshot) const override;

private:
    std::optional<AppStorageLayout> layout_;
    bool includeAttachmentPaths_;
};

// As Codex CLI, and the text also lists the attachments' absolute paths.
class ClaudeCodeCliClipboardCopy final : public CodexCliClipboardCopy {
public:
    explicit ClaudeCodeCliClipboardCopy(std::optional<AppStorageLayout> layout)
        : CodexCliClipboardCopy(std::move(layout), true)
    {
    }
    PromptTarget target() const override { return PromptTarget::claudeCodeCli; }
};

// Web agents that take text only: attachments are named in a notice.
class TextOnlyPromptClipboardCopy : public PromptClipboardCopy {
public:
    QCoro::Task<PromptClipboardCopyPlan> buildPlan(SavedDialogSnapshot snapshot) const override;
};

// Codex Web: every attachment as an image or file item, nothing inlined.
class CodexWebClipboardCopy final : public TextOnlyPromptClipboardCopy {
public:
    explicit CodexWebClipboardCopy(std::optional<AppStorageLayout> layout) : layout_(std::move(layout)) {}
    PromptTarget target() const override { return PromptTarget::codexWeb; }
    QCoro::Task<PromptClipboardCopyPlan> buildPlan(SavedDialogSnapshot snapshot) const override;

private:
    std::optional<AppStorageLayout> layout_;
};

class ChatGptWebClipboardCopy final : public TextOnlyPromptClipboardCopy {
public:
    PromptTarget target() const override { return PromptTarget::chatGptWeb; }
};

class ClaudeCodeWebClipboardCopy final : public TextOnlyPromptClipboardCopy {
public:
    PromptTarget target() const override { return PromptTarget::claudeCodeWeb; }
};

class ClaudeWebClipboardCopy final : public TextOnlyPromptClipboardCopy {
public:
    PromptTarget target() const override { return PromptTarget::claudeWeb; }
};

class PromptClipboardCopyCatalog {
public:
    // Keyed by each copy's target; a later copy for a target replaces an earlier one.
    explicit PromptClipboardCopyCatalog(std::vector<std::shared_ptr<const PromptClipboardCopy>> copies);
    // The target's copy, or the Codex CLI copy when it has none.
    std::shared_ptr<const PromptClipboardCopy> forTarget(PromptTarget target) const;

private:
    std::map<PromptTarget, std::shared_ptr<const PromptClipboardCopy>> copies_;
};

std::vector<std::shared_ptr<const PromptClipboardCopy>> buildDefaultPromptClipboardCopies(
    std::optional<AppStorageLayout> layout);

// The Markdown info string for a text attachment's fence ("text" when none fits).
QString languageHintForFilename(const QString& fileName);

}  // namespace corvane
