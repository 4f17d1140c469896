// Copy plans over real attachment files in a temporary library folder.
#include "infrastructure/clipboard/prompt_clipboard_copy.h"
#include "infrastructure/storage/storage_errors.h"

#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace corvane;
using corvane::testing::await;

namespace {

// Each test gets its own library folder with real files, because building a plan reads text
// attachments from disk and resolves stored paths against the layout.
class CopyPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // stored() does not create folders, so "ab" has to exist before the first attachment is
        // written.
        ASSERT_TRUE(QDir().mkpath(layout.attachmentsDirectoryPath() + QStringLiteral("/ab")));
    }

    // Stores a file under attachments/ab and returns the attachment.
    SavedDialogAttachment stored(const QString& name, const QByteArray& bytes,
                                 std::optional<QString> mimeType = std::nullopt)
    {
        // The attachment carries the path relative to the library, as a saved dialog does; only
        // the file access uses the resolved path. The file is closed on return, so a plan sees all
        // its bytes. Storing the same name twice overwrites the first file.
        const QString storagePath = QStringLiteral("attachments/ab/") + name;
        QFile file(layout.resolveStoragePath(storagePath));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return {name, storagePath, std::move(mimeType)};
    }

    QString absolute(const SavedDialogAttachment& attachment) const
    {
        return layout.resolveStoragePath(attachment.storagePath);
    }

    PromptClipboardCopyPlan plan(PromptTarget target, const QString& text,
                                 QList<SavedDialogAttachment> attachments)
    {
        // A new catalog for each plan means no result can depend on an earlier one. Exceptions
        // from the plan come out through await, which the EXPECT_THROW checks rely on.
        PromptClipboardCopyCatalog catalog(buildDefaultPromptClipboardCopies(layout));
        return await(catalog.forTarget(target)->buildPlan({QStringLiteral("d1"), text, attachments}));
    }

    QTemporaryDir dir;
    AppStorageLayout layout{dir.path()};
};

// The two headings tell the two texts of one plan apart: the first stands in the text sent along
// with the items, the second in the fallback text used when the items could not be sent.
const QString kIncluded = QStringLiteral("Attachments included in this paste as separate images/files: ");
const QString kNotCopied =
    QStringLiteral("Attachments that could not be copied as images/files on this platform: ");

}  // namespace

TEST(PromptTargets, NamesLabelsAndUnknownNames)
{
    QStringList names;
    for (PromptTarget target : kPromptTargets) {
        names.append(promptTargetName(target));
        EXPECT_EQ(promptTargetFromName(promptTargetName(target)), target);
    }
    // The exact spelling matters beyond this enum, since the clipboard bundle sent to the host
    // carries the target by this name.
    EXPECT_EQ(names, (QStringList{"codexCli", "codexWeb", "chatGptWeb", "claudeCodeCli",
                                  "claudeCodeWeb", "claudeWeb"}));
    EXPECT_EQ(promptTargetLabel(PromptTarget::chatGptWeb), QStringLiteral("ChatGPT Web"));
    EXPECT_EQ(promptTargetLabel(PromptTarget::claudeCodeCli), QStringLiteral("Claude Code CLI"));
    // Lookup is exact: an empty name, a different case and a mere prefix all give nothing instead
    // of a nearby target.
    for (const char* unknown : {"", "CodexCli", "codex", "claude"}) {
        EXPECT_FALSE(promptTargetFromName(QString::fromLatin1(unknown)).has_value()) << unknown;
    }
}

TEST(PromptTargets, CatalogFallsBackToCodexCliAndLaterCopiesWin)
{
    auto cli = std::make_shared<CodexCliClipboardCopy>(std::nullopt);
    auto web = std::make_shared<ChatGptWebClipboardCopy>();
    auto secondWeb = std::make_shared<ChatGptWebClipboardCopy>();
    // Two copies claim chatGptWeb and none claims claudeWeb, so one catalog shows both rules. The
    // comparisons are by pointer, which is how web and secondWeb can be told apart.
    PromptClipboardCopyCatalog catalog({cli, web, secondWeb});
    EXPECT_EQ(catalog.forTarget(PromptTarget::chatGptWeb), secondWeb);
    EXPECT_EQ(catalog.forTarget(PromptTarget::claudeWeb), cli);

    // The defaults can also be built without a storage layout, and there is one copy for each of
    // the six targets.
    const auto defaults = buildDefaultPromptClipboardCopies(std::nullopt);
    QList<PromptTarget> order;
    for (const auto& copy : defaults) {
        order.append(copy->target());
    }
    EXPECT_EQ(order, (QList<PromptTarget>{PromptTarget::codexCli, PromptTarget::codexWeb,
                                          PromptTarget::chatGptWeb, PromptTarget::claudeCodeCli,
                                          PromptTarget::claudeCodeWeb, PromptTarget::claudeWeb}));
}

TEST_F(CopyPlanTest, TextWithoutAttachmentsPerTarget)
{
    // Whitespace at both ends shows that the command-line targets trim only the end: the two
    // leading spaces stay, while the web targets keep the text unchanged.
    const QString text = QStringLiteral("  Fix the bug \n\t ");
    for (PromptTarget target : kPromptTargets) {
        SCOPED_TRACE(promptTargetName(target).toStdString());
        const auto result = plan(target, text, {});
        const bool commandLine = target == PromptTarget::codexCli || target == PromptTarget::claudeCodeCli;
        EXPECT_EQ(result.textWithExternalItems, commandLine ? QStringLiteral("  Fix the bug") : text);
        EXPECT_EQ(result.fallbackText, result.textWithExternalItems);
        EXPECT_FALSE(result.hasExternalAttachments());
        // The argument says whether the items reached the clipboard. With no attachments nothing
        // can be missing, so even false counts as complete.
        EXPECT_TRUE(result.copiedAllAttachments(false));
    }
}

TEST_F(CopyPlanTest, InlinedTextAttachmentsAreFencedExactly)
{
    struct Case {
        const char* name;
        QByteArray content;
        std::optional<QString> mime;
        QString expected;
    };
    // The name's extension picks the fence language, whatever its case; a file without one is let
    // in by its stored type and fenced as text, even for JSON. Trailing whitespace of the content
    // is trimmed. An empty file puts no line between the fences, whereas one of only spaces is
    // trimmed to nothing but still leaves a blank line.
    const std::vector<Case> cases{
        {"a.md", "x", std::nullopt, QStringLiteral("Text attachment: a.md\n```markdown\nx\n```")},
        {"empty.py", "", std::nullopt, QStringLiteral("Text attachment: empty.py\n```python\n```")},
        {"blank.txt", "   ", std::nullopt, QStringLiteral("Text attachment: blank.txt\n```text\n\n```")},
        {"README", "read me\n\n", QStringLiteral("text/plain"),
         QStringLiteral("Text attachment: README\n```text\nread me\n```")},
        {"Main.SWIFT", "let a = 1", std::nullopt,
         QStringLiteral("Text attachment: Main.SWIFT\n```swift\nlet a = 1\n```")},
        {"config", "{}", QStringLiteral("application/json"),
         QStringLiteral("Text attachment: config\n```text\n{}\n```")},
        // Malformed UTF-8 is replaced, never refused.
        {"bad.log", QByteArray("ok\xff\xfe!"), std::nullopt,
         QStringLiteral("Text attachment: bad.log\n```text\nok\uFFFD\uFFFD!\n```")},
    };
    // The prompt is empty, so the result must be the block alone, with no blank line in front of
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = plan(PromptTarget::codexCli, QString(),
                                 {stored(QString::fromLatin1(c.name), c.content, c.mime)});
        EXPECT_EQ(result.textWithExternalItems, c.expected);
        EXPECT_EQ(result.inlinedCount, 1);
        EXPECT_FALSE(result.hasExternalAttachments());
        EXPECT_TRUE(result.copiedAllAttachments(false));
    }

    // Prompt text first, blocks in attachment order after a blank line.
    const auto two = plan(PromptTarget::claudeCodeCli, QStringLiteral("Look:\n"),
                          {stored(QStringLiteral("b.rs"), "fn main() {}\n"), stored(QStringLiteral("c.sh"), "ls")});
    // The newline ending "Look:\n" is trimmed before the two separating ones are added, or there
    // would be three in a row. The one ending b.rs is trimmed likewise, so its closing fence
    // follows directly.
    EXPECT_EQ(two.textWithExternalItems,
              QStringLiteral("Look:\n\nText attachment: b.rs\n```rust\nfn main() {}\n```\n\n"
                             "Text attachment: c.sh\n```bash\nls\n```"));
}

TEST_F(CopyPlanTest, ImagesFilesAndTheirHeadings)
{
    // The set covers an extension without a type, a type and extension together, an upper-case
    // extension, neither of the two (blob), and types without an extension (README, scan).
    const auto shot = stored(QStringLiteral("shot.png"), "png");
    const auto pdf = stored(QStringLiteral("manual.pdf"), "%PDF", QStringLiteral("application/pdf"));
    const auto photo = stored(QStringLiteral("Photo.JPG"), "jpg");
    const auto svg = stored(QStringLiteral("logo.svg"), "<svg/>", QStringLiteral("image/svg+xml"));
    const auto blob = stored(QStringLiteral("blob"), "\x01\x02");
    const auto readme = stored(QStringLiteral("README"), "r", QStringLiteral("text/plain"));
    const auto scan = stored(QStringLiteral("scan"), "s", QStringLiteral(" IMAGE/PNG "));

    const auto claude = plan(PromptTarget::claudeCodeCli, QStringLiteral("Fix"), {shot});
    // Claude Code CLI also lists the absolute paths, which the Codex CLI text further down does
    // not.
    EXPECT_EQ(claude.textWithExternalItems, QStringLiteral("Fix\n\n") + kIncluded +
                                                QStringLiteral("shot.png.\nAttachment file paths: ") +
                                                absolute(shot) + QLatin1Char('.'));
    // The paths stay in the fallback too, so the prompt still says where the files are when the
    // items cannot be sent.
    EXPECT_EQ(claude.fallbackText, QStringLiteral("Fix\n\n") + kNotCopied +
                                       QStringLiteral("shot.png.\nAttachment file paths: ") +
                                       absolute(shot) + QLatin1Char('.'));
    EXPECT_EQ(claude.imagePaths, QStringList{absolute(shot)});

    const auto cli = plan(PromptTarget::codexCli, QStringLiteral("Fix"), {shot, pdf, photo, svg, blob, readme, scan});
    EXPECT_EQ(cli.imagePaths, (QStringList{absolute(shot), absolute(photo), absolute(svg)}));
    // The stored type is taken unchanged here: " IMAGE/PNG " is not an image.
    EXPECT_EQ(cli.filePaths, (QStringList{absolute(pdf), absolute(blob), absolute(scan)}));
    // The heading names images and files together in attachment order, unlike the two path lists.
    // README is left out of it because its content follows as a block.
    EXPECT_EQ(cli.textWithExternalItems,
              QStringLiteral("Fix\n\n") + kIncluded +
                  QStringLiteral("shot.png, manual.pdf, Photo.JPG, logo.svg, blob, scan.\n\n"
                                 "Text attachment: README\n```text\nr\n```"));
    // The numbers must add up: 3 images, 3 files and 1 inlined text make 7. If the items did not
    // arrive, only 1 of the 7 was copied, hence the false below.
    EXPECT_EQ(cli.attachmentCount, 7);
    EXPECT_EQ(cli.inlinedCount, 1);
    EXPECT_TRUE(cli.copiedAllAttachments(true));
    EXPECT_FALSE(cli.copiedAllAttachments(false));
    EXPECT_EQ(cli.textForClipboard(false), cli.fallbackText);

    // Codex Web: everything is an item; only the trimmed, lower-cased stored
    // type and the name decide image or file; the text is kept as it is.
    const auto web = plan(PromptTarget::codexWeb, QStringLiteral("Fix  "), {shot, pdf, photo, svg, blob, readme, scan});
    // Compared with the Codex CLI plan, scan moves to the images and README, no longer inlined,
    // moves to the files: 4 and 3 make 7 again.
    EXPECT_EQ(web.imagePaths, (QStringList{absolute(shot), absolute(photo), absolute(svg), absolute(scan)}));
    EXPECT_EQ(web.filePaths, (QStringList{absolute(pdf), absolute(blob), absolute(readme)}));
    EXPECT_EQ(web.textWithExternalItems, QStringLiteral("Fix  "));
    EXPECT_EQ(web.inlinedCount, 0);
}

TEST_F(CopyPlanTest, TextOnlyTargetsNameTheAttachments)
{
    const QList<SavedDialogAttachment> both{stored(QStringLiteral("a.png"), "a"), stored(QStringLiteral("b.txt"), "b")};
    const auto blank = plan(PromptTarget::chatGptWeb, QStringLiteral("   "), both);
    // A prompt of only spaces is dropped, so the note stands alone. Below, "Do it " is not blank
    // and keeps its trailing space before the blank line.
    EXPECT_EQ(blank.textWithExternalItems, QStringLiteral("Attachments not copied for ChatGPT Web: a.png, b.txt"));
    const auto withText = plan(PromptTarget::claudeWeb, QStringLiteral("Do it "), both);
    EXPECT_EQ(withText.textWithExternalItems,
              QStringLiteral("Do it \n\nAttachments not copied for Claude Web: a.png, b.txt"));
    EXPECT_FALSE(withText.hasExternalAttachments());
    // Naming an attachment is not copying it: with no items and nothing inlined, even a successful
    // copy covers 0 of 2.
    EXPECT_FALSE(withText.copiedAllAttachments(true));
}

TEST_F(CopyPlanTest, MissingHugeAndEscapingFiles)
{
    // A missing image is still an item: nothing reads it.
    const SavedDialogAttachment missingImage{QStringLiteral("gone.png"), QStringLiteral("attachments/ab/gone.png"), {}};
    // The name alone makes it an image, and its path is resolved without opening the file.
    EXPECT_EQ(plan(PromptTarget::codexCli, QString(), {missingImage}).imagePaths,
              QStringList{absolute(missingImage)});

    // A missing text attachment fails the whole plan.
    const SavedDialogAttachment missingText{QStringLiteral("gone.md"), QStringLiteral("attachments/ab/gone.md"), {}};
    // Inlining needs the bytes, so the error reaches the caller instead of a prompt that silently
    // lacks an attachment.
    EXPECT_THROW(plan(PromptTarget::codexCli, QStringLiteral("x"), {missingText}), FileSystemException);

    // A text file over the bound is only named, so the copy never claims all.
    const auto huge = stored(QStringLiteral("huge.log"), QByteArray(kMaxInlinedTextAttachmentBytes + 1, 'a'));
    const auto small = stored(QStringLiteral("small.txt"), "s");
    const auto result = plan(PromptTarget::codexCli, QStringLiteral("Logs"), {huge, small});
    // huge is one byte over the bound. Its notice comes before the blocks, so attachments that are
    // only named stay apart from those quoted in full.
    EXPECT_EQ(result.textWithExternalItems,
              QStringLiteral("Logs\n\nText attachments too large to include in this paste: huge.log.\n\n"
                             "Text attachment: small.txt\n```text\ns\n```"));
    EXPECT_EQ(result.inlinedCount, 1);
    EXPECT_FALSE(result.hasExternalAttachments());
    // One of two was inlined and there are no items, so the argument makes no difference.
    EXPECT_FALSE(result.copiedAllAttachments(true));
    // Exactly at the bound is still inlined.
    const auto edge = stored(QStringLiteral("edge.txt"), QByteArray(kMaxInlinedTextAttachmentBytes, 'b'));
    EXPECT_EQ(plan(PromptTarget::codexCli, QString(), {edge}).inlinedCount, 1);

    // Stored paths from the database never reach outside the attachments folder.
    QFile outside(dir.filePath(QStringLiteral("secret.txt")));
    // The file has to exist, so that the throw comes from the path check and not from a missing
    // file.
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    // In turn: inside the library but not under attachments, out of attachments by "..", an
    // absolute path, and a path above the library.
    for (const QString& path : {QStringLiteral("secret.txt"), QStringLiteral("attachments/../secret.txt"),
                                outside.fileName(), QStringLiteral("../x.png")}) {
        SCOPED_TRACE(path.toStdString());
        // The image name matters: images are never read while planning, so the path must be
        // refused even when nothing would open it.
        const SavedDialogAttachment escaping{QStringLiteral("x.png"), path, {}};
        EXPECT_THROW(plan(PromptTarget::codexCli, QString(), {escaping}), StoragePathError);
        EXPECT_THROW(plan(PromptTarget::codexWeb, QString(), {escaping}), StoragePathError);
    }
}
