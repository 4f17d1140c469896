/*
 * Turns a saved prompt and its attachments into a plan for the clipboard, without touching the
 * clipboard itself. The catalog picks a planner for the target, and its buildPlan follows one of
 * three routes: text files inlined into the prompt, attachments merely named in a notice, or
 * attachments all handed over as separate images and files. The inlining route first sorts
 * attachments into a bundle and then renders that bundle as text twice, once for a paste that
 * carries the external items and once for a paste that cannot. Routes that resolve attachment
 * paths run as background jobs when there are attachments.
 */
#include "infrastructure/clipboard/prompt_clipboard_copy.h"

#include "core/utils/background_job.h"
#include "core/utils/utf8.h"
#include "infrastructure/storage/storage_errors.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>

namespace corvane {

namespace {

// Kept in lower case with the dot, because hasImageExtension lowers the file name before
// comparing.
const QStringList kImageExtensions{QStringLiteral(".png"),  QStringLiteral(".jpg"),
                                   QStringLiteral(".jpeg"), QStringLiteral(".gif"),
                                   QStringLiteral(".webp"), QStringLiteral(".bmp"),
                                   QStringLiteral(".heic"), QStringLiteral(".heif")};

// Types that are readable text although their names do not start with "text/".
const QStringList kTextMimeTypes{QStringLiteral("application/json"),   QStringLiteral("application/ld+json"),
                                 QStringLiteral("application/sql"),    QStringLiteral("application/xml"),
                                 QStringLiteral("application/x-sh"),   QStringLiteral("application/x-yaml")};

// Pairs a file extension with the language tag for its code fence. Being in the table also makes a
// file count as text, so a new entry changes which attachments are inlined.
struct LanguageHint {
    const char* extension;
    const char* hint;
};

// Each extension starts with a dot and holds no other, so at most one matches.
constexpr LanguageHint kLanguageHints[] = {
    {".c", "c"},          {".h", "c"},         {".cc", "cpp"},       {".cpp", "cpp"},
    {".hpp", "cpp"},      {".css", "css"},     {".csv", "csv"},      {".go", "go"},
    {".html", "html"},    {".java", "java"},   {".js", "javascript"}, {".mjs", "javascript"},
    {".json", "json"},    {".kt", "kotlin"},   {".log", "text"},     {".txt", "text"},
    {".md", "markdown"},  {".markdown", "markdown"}, {".py", "python"}, {".rb", "ruby"},
    {".rs", "rust"},      {".scss", "scss"},   {".sh", "bash"},      {".zsh", "bash"},
    {".sql", "sql"},      {".svg", "xml"},     {".xml", "xml"},      {".toml", "toml"},
    {".ts", "typescript"}, {".tsx", "tsx"},    {".yaml", "yaml"},    {".yml", "yaml"},
    {".swift", "swift"},  {".php", "php"},
};

// Returns a pointer into the constant table, or null when nothing matches. Case is ignored and the
// dot is part of the match: "Main.CPP" finds "cpp", while "clip.mts" does not match ".ts".
const LanguageHint* hintEntryFor(const QString& fileName)
{
    const QString lower = fileName.toLower();
    for (const LanguageHint& entry : kLanguageHints) {
        if (lower.endsWith(QLatin1String(entry.extension))) {
            return &entry;
        }
    }
    return nullptr;
}

// Strips the end only; trimmed() would also remove the indentation of the first line.
QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    return text.left(end);
}

bool hasImageExtension(const QString& fileName)
{
    const QString lower = fileName.toLower();
    for (const QString& extension : kImageExtensions) {
        if (lower.endsWith(extension)) {
            return true;
        }
    }
    return false;
}

QString resolvedPath(const std::optional<AppStorageLayout>& layout, const QString& storagePath)
{
    // Stored paths may come from an imported backup: none may reach a file
    // outside the attachments folder.
    return layout ? layout->resolveAttachmentFilePath(storagePath) : storagePath;
}

// The platform's type for a name's extension; none when it knows nothing.
std::optional<QString> mimeTypeByExtension(const QString& name)
{
    // Built once and shared between calls, which may come from background jobs; QMimeDatabase is
    // documented as thread-safe. MatchExtension looks at the name alone, so no file is opened
    // here.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The default type is the catch-all for unknown data. Treating it as none lets resolveMimeType
    // go on to its next source.
    if (!type.isValid() || type.isDefault()) {
        return std::nullopt;
    }
    return type.name();
}

// The type stored with the attachment wins unchanged, then the stored path's extension, then that
// of the original file name. If none helps, the result is empty and the caller's checks on the
// file name decide.
QString resolveMimeType(const SavedDialogAttachment& attachment, const QString& path)
{
    if (attachment.mimeType) {
        return *attachment.mimeType;
    }
    if (auto byPath = mimeTypeByExtension(path)) {
        return *byPath;
    }
    return mimeTypeByExtension(attachment.fileName).value_or(QString());
}

// The table lookup catches source files whose type is unknown or not listed: "main.rs" is text
// whatever its type says, provided it was not taken as an image earlier.
bool isTextAttachment(const QString& mimeType, const QString& fileName)
{
    return mimeType.startsWith(QLatin1String("text/")) || kTextMimeTypes.contains(mimeType) ||
           hintEntryFor(fileName) != nullptr;
}

struct InlineTextAttachment {
    QString fileName;
    QString languageHint;
    QString content;
};

// An attachment sorted by type, ready to be rendered. externalNames and externalPaths run in
// parallel and cover images and other files together, while imagePaths and filePaths hold the same
// paths split by kind. Text attachments appear only in inlineAttachments or namedOnly.
struct PreparedClipboardBundle {
    QString promptText;
    QList<InlineTextAttachment> inlineAttachments;
    QStringList imagePaths;
    QStringList filePaths;
    QStringList externalNames;
    QStringList externalPaths;
    QStringList namedOnly;  // text attachments too large to inline
};

// Reads at most the bound (and one byte more, to know it was passed); none
// when the file is larger.
std::optional<QByteArray> readBoundedTextFile(const QString& path, const QString& fileName)
{
    const QFileInfo info(path);
    QFile file(path);
    // A missing file, a folder and a failed open all throw, each with its own reason in the
    // message.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const QString reason = info.exists() ? (info.isFile() ? file.errorString()
                                                              : QStringLiteral("it is not a file"))
                                             : QStringLiteral("the file does not exist");
        throw FileSystemException(
            QStringLiteral("Could not read the attachment %1: %2.").arg(fileName, reason), path);
    }
    // With a bound of 100, a file of exactly 100 bytes returns 100 and fits, while a longer one
    // returns 101 and is refused without being loaded whole.
    QByteArray bytes = file.read(kMaxInlinedTextAttachmentBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemException(
            QStringLiteral("Could not read the attachment %1: %2.").arg(fileName, file.errorString()),
            path);
    }
    if (bytes.size() > kMaxInlinedTextAttachmentBytes) {
        return std::nullopt;
    }
    return bytes;
}

// Attachments keep their order within each list. A text file that cannot be read throws and ends
// the whole plan, whereas images and other files are listed by path without being opened here.
PreparedClipboardBundle prepareBundle(const SavedDialogSnapshot& snapshot,
                                      const std::optional<AppStorageLayout>& layout)
{
    PreparedClipboardBundle bundle;
    bundle.promptText = snapshot.text;
    for (const SavedDialogAttachment& attachment : snapshot.attachments) {
        const QString path = resolvedPath(layout, attachment.storagePath);
        const QString mimeType = resolveMimeType(attachment, path);
        // Images are tested before text, and the order matters: an SVG typed "image/svg+xml" goes
        // out as an image although the language table also lists ".svg".
        if (mimeType.startsWith(QLatin1String("image/")) || hasImageExtension(attachment.fileName)) {
            bundle.imagePaths.append(path);
        } else if (isTextAttachment(mimeType, attachment.fileName)) {
            if (auto bytes = readBoundedTextFile(path, attachment.fileName)) {
                bundle.inlineAttachments.append(InlineTextAttachment{
                    attachment.fileName, languageHintForFilename(attachment.fileName), decodeUtf8(*bytes)});
            } else {
                bundle.namedOnly.append(attachment.fileName);
            }
            // Skips the two external lists below; without it, inlined text would also be announced
            // as a separate file.
            continue;
        } else {
            bundle.filePaths.append(path);
        }
        bundle.externalNames.append(attachment.fileName);
        bundle.externalPaths.append(path);
    }
    return bundle;
}

// Renders prompt, notices and inlined files in that order. The flag copiedExternalItems changes
// only the wording about external items, so both variants carry the same inlined content.
QString buildTextPayload(const PreparedClipboardBundle& bundle, bool includeAttachmentPaths,
                         bool copiedExternalItems)
{
    QString buffer;
    // Adds a blank line only between parts, so a payload without prompt text does not begin with
    // empty lines.
    const auto separate = [&buffer] {
        if (!buffer.isEmpty()) {
            buffer += QStringLiteral("\n\n");
        }
    };
    if (!bundle.promptText.isEmpty()) {
        buffer += trimmedRight(bundle.promptText);
    }
    if (!bundle.externalNames.isEmpty()) {
        separate();
        buffer += copiedExternalItems
                      ? QStringLiteral("Attachments included in this paste as separate images/files")
                      : QStringLiteral("Attachments that could not be copied as images/files on this platform");
        buffer += QStringLiteral(": ") + bundle.externalNames.join(QStringLiteral(", ")) + QLatin1Char('.');
        if (includeAttachmentPaths && !bundle.externalPaths.isEmpty()) {
            buffer += QStringLiteral("\nAttachment file paths: ") +
                      bundle.externalPaths.join(QStringLiteral(", ")) + QLatin1Char('.');
        }
    }
    if (!bundle.namedOnly.isEmpty()) {
        separate();
        buffer += QStringLiteral("Text attachments too large to include in this paste: ") +
                  bundle.namedOnly.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    for (const InlineTextAttachment& attachment : bundle.inlineAttachments) {
        separate();
        buffer += QStringLiteral("Text attachment: ") + attachment.fileName + QLatin1Char('\n');
        buffer += QStringLiteral("```") +
                  (attachment.languageHint.isEmpty() ? QStringLiteral("text") : attachment.languageHint) +
                  QLatin1Char('\n');
        // Trimming and then adding one newline puts the closing fence on its own line, whether the
        // content ended with no newline or with three. Empty content needs none, because the
        // opening fence line already ended with one.
        buffer += trimmedRight(attachment.content);
        if (!attachment.content.isEmpty()) {
            buffer += QLatin1Char('\n');
        }
        buffer += QStringLiteral("```");
    }
    return buffer;
}

// Both texts come from one bundle, so each attachment is read at most once. With two inlined
// files, one too large and two images, attachmentCount is 5 and inlinedCount is 2.
PromptClipboardCopyPlan inliningPlan(const SavedDialogSnapshot& snapshot,
                                     const std::optional<AppStorageLayout>& layout,
                                     bool includeAttachmentPaths)
{
    const PreparedClipboardBundle bundle = prepareBundle(snapshot, layout);
    PromptClipboardCopyPlan plan;
    plan.textWithExternalItems = buildTextPayload(bundle, includeAttachmentPaths, true);
    plan.fallbackText = buildTextPayload(bundle, includeAttachmentPaths, false);
    plan.imagePaths = bundle.imagePaths;
    plan.filePaths = bundle.filePaths;
    plan.attachmentCount = int(snapshot.attachments.size());
    plan.inlinedCount = int(bundle.inlineAttachments.size());
    return plan;
}

// The parameters are taken by value because a coroutine may resume after its caller's objects are
// gone; by value they live in the coroutine's own frame.
QCoro::Task<PromptClipboardCopyPlan> buildInliningPlan(SavedDialogSnapshot snapshot,
                                                       std::optional<AppStorageLayout> layout,
                                                       bool includeAttachmentPaths)
{
    // Without attachments there is no file work, so the plan is built directly and no job is
    // started.
    if (snapshot.attachments.isEmpty()) {
        co_return inliningPlan(snapshot, layout, includeAttachmentPaths);
    }
    // Path checks and file reads stay off the UI thread.
    auto job = [snapshot = std::move(snapshot), layout = std::move(layout), includeAttachmentPaths] {
        return inliningPlan(snapshot, layout, includeAttachmentPaths);
    };
    co_return co_await runBackgroundJob(std::move(job));
}

// Both texts are the same, since this route puts nothing but text on the clipboard.
// attachmentCount still counts what was left behind.
PromptClipboardCopyPlan textOnlyPlan(const SavedDialogSnapshot& snapshot, PromptTarget target)
{
    QString text = snapshot.text;
    if (!snapshot.attachments.isEmpty()) {
        QStringList names;
        for (const SavedDialogAttachment& attachment : snapshot.attachments) {
            names.append(attachment.fileName);
        }
        const QString notice = QStringLiteral("Attachments not copied for ") + promptTargetLabel(target) +
                               QStringLiteral(": ") + names.join(QStringLiteral(", "));
        // A prompt of spaces only is replaced by the notice; otherwise the notice follows after a
        // blank line.
        text = snapshot.text.trimmed().isEmpty() ? notice : snapshot.text + QStringLiteral("\n\n") + notice;
    }
    PromptClipboardCopyPlan plan;
    plan.textWithExternalItems = text;
    plan.fallbackText = text;
    plan.attachmentCount = int(snapshot.attachments.size());
    return plan;
}

// Inlines nothing and opens no file: text attachments join filePaths like any other file. The
// prompt is passed on exactly as written, untrimmed and without a notice.
PromptClipboardCopyPlan allExternalPlan(const SavedDialogSnapshot& snapshot,
                                        const std::optional<AppStorageLayout>& layout)
{
    PromptClipboardCopyPlan plan;
    plan.textWithExternalItems = snapshot.text;
    plan.fallbackText = snapshot.text;
    for (const SavedDialogAttachment& attachment : snapshot.attachments) {
        const QString path = resolvedPath(layout, attachment.storagePath);
        // The stored type is normalised first, so " Image/PNG " counts as an image. If there is
        // none, only the file name can mark an image, as no type is looked up from the path.
        const QString mimeType = attachment.mimeType.value_or(QString()).trimmed().toLower();
        if (mimeType.startsWith(QLatin1String("image/")) || hasImageExtension(attachment.fileName)) {
            plan.imagePaths.append(path);
        } else {
            plan.filePaths.append(path);
        }
    }
    plan.attachmentCount = int(snapshot.attachments.size());
    return plan;
}

// Wraps a finished plan in a task, so a planner with nothing to wait for can still return what
// buildPlan promises.
QCoro::Task<PromptClipboardCopyPlan> readyPlan(PromptClipboardCopyPlan plan)
{
    co_return plan;
}

QCoro::Task<PromptClipboardCopyPlan> buildAllExternalPlan(SavedDialogSnapshot snapshot,
                                                          std::optional<AppStorageLayout> layout)
{
    // As in buildInliningPlan, only a snapshot with attachments has paths to resolve and is worth
    // a background job.
    if (snapshot.attachments.isEmpty()) {
        co_return allExternalPlan(snapshot, layout);
    }
    auto job = [snapshot = std::move(snapshot), layout = std::move(layout)] {
        return allExternalPlan(snapshot, layout);
    };
    co_return co_await runBackgroundJob(std::move(job));
}

}  // namespace

// Unknown names such as "Makefile" give "text", so the result is never empty.
QString languageHintForFilename(const QString& fileName)
{
    const LanguageHint* entry = hintEntryFor(fileName);
    return QString::fromLatin1(entry != nullptr ? entry->hint : "text");
}

QCoro::Task<PromptClipboardCopyPlan> CodexCliClipboardCopy::buildPlan(SavedDialogSnapshot snapshot) const
{
    // Members go by value: the copy may outlive this planner.
    return buildInliningPlan(std::move(snapshot), layout_, includeAttachmentPaths_);
}

QCoro::Task<PromptClipboardCopyPlan> TextOnlyPromptClipboardCopy::buildPlan(SavedDialogSnapshot snapshot) const
{
    // The plan is complete before the task is returned, so the task does not refer to this planner
    // or its target later.
    return readyPlan(textOnlyPlan(snapshot, target()));
}

QCoro::Task<PromptClipboardCopyPlan> CodexWebClipboardCopy::buildPlan(SavedDialogSnapshot snapshot) const
{
    // layout_ is copied into a by-value parameter, so the job does not depend on the planner's
    // lifetime.
    return buildAllExternalPlan(std::move(snapshot), layout_);
}

PromptClipboardCopyCatalog::PromptClipboardCopyCatalog(
    std::vector<std::shared_ptr<const PromptClipboardCopy>> copies)
{
    for (auto& copy : copies) {
        // Null entries are skipped. When two planners share a target, the later one replaces the
        // earlier.
        if (copy) {
            // std::move is only a cast, so target() is still read from a valid pointer before the
            // assignment empties it.
            copies_[copy->target()] = std::move(copy);
        }
    }
}

// A target without its own planner gets the one for codexCli. The result is null only when that is
// not registered either, so callers with a custom list must check for it.
std::shared_ptr<const PromptClipboardCopy> PromptClipboardCopyCatalog::forTarget(PromptTarget target) const
{
    const auto it = copies_.find(target);
    if (it != copies_.end()) {
        return it->second;
    }
    const auto fallback = copies_.find(PromptTarget::codexCli);
    return fallback != copies_.end() ? fallback->second : nullptr;
}

// The order of this list matters to the catalog only if two entries share a target. Each planner
// that takes the layout gets its own copy.
std::vector<std::shared_ptr<const PromptClipboardCopy>> buildDefaultPromptClipboardCopies(
    std::optional<AppStorageLayout> layout)
{
    return {std::make_shared<CodexCliClipboardCopy>(layout, false),
            std::make_shared<CodexWebClipboardCopy>(layout),
            std::make_shared<ChatGptWebClipboardCopy>(),
            std::make_shared<ClaudeCodeCliClipboardCopy>(layout),
            std::make_shared<ClaudeCodeWebClipboardCopy>(),
            std::make_shared<ClaudeWebClipboardCopy>()};
}

}  // namespace corvane
