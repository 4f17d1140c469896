// The prompt copy against a scripted host on a real messenger and codec, and
// the system clipboard (offscreen) for plain text.
#include "core/utils/method_channel.h"
#include "infrastructure/clipboard/prompt_clipboard_service.h"
#include "infrastructure/storage/storage_errors.h"

#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

using namespace corvane;
using corvane::testing::await;

namespace {

// A messenger with handlers called in place, as the host's are.
class ScriptedMessenger final : public BinaryMessenger {
public:
    void send(const QString& channel, const QByteArray& message, const Reply& reply) override
    {
        const auto it = handlers_.constFind(channel);
        // A channel without a handler answers with an empty message, which stands for a host that
        // does not implement it.
        if (it == handlers_.constEnd()) {
            reply(QByteArray());
            return;
        }
        it.value()(message, reply);
    }
    void setMessageHandler(const QString& channel, Handler handler) override
    {
        // A later handler for the same channel replaces the earlier one.
        handlers_.insert(channel, std::move(handler));
    }

private:
    QHash<QString, Handler> handlers_;
};

// The three outcomes a method call can have on the host's side; a test changes the answer between
// copies to switch from one to another.
enum class HostAnswer { success, error, notImplemented };

// host and service talk over the same messenger and channel name, so each bundle really passes
// through the codec before it is recorded. One service lives for the whole test because it
// remembers between copies which step of a Codex Web prompt comes next.
class PromptCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(layout.attachmentsDirectoryPath() + QStringLiteral("/ab")));
        host.setMethodCallHandler([this](const MethodCall& call, MethodResult& result) {
            // Recorded before the answer is chosen, so calls that fail are counted as well.
            calls.append(call);
            switch (answer) {
            case HostAnswer::success:
                result.success();
                break;
            case HostAnswer::error:
                result.error(QStringLiteral("clipboard_copy_failed"),
                             QStringLiteral("The clipboard bundle could not be written."));
                break;
            case HostAnswer::notImplemented:
                result.notImplemented();
                break;
            }
        });
        // The clipboard is shared by the whole process and would keep text from an earlier test. A
        // known value lets a test show that nothing was written.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    SavedDialogAttachment stored(const QString& name, const QByteArray& bytes,
                                 std::optional<QString> mimeType = std::nullopt)
    {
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

    PromptClipboardCopyResult copy(const SavedDialogSnapshot& snapshot, PromptTarget target, bool reset = false)
    {
        // Exceptions from the service come out through await. reset makes a multi-step copy start
        // again at its text.
        return await(service.copySavedDialog(snapshot, target, reset));
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    // The arguments as they arrive at the host. String lists are turned into variant lists because
    // the codec decodes lists that way, and a QVariant holding a QStringList would not compare
    // equal.
    static QVariantMap bundle(const QString& text, const QStringList& images, const QStringList& files,
                              const QString& target)
    {
        return {{QStringLiteral("text"), text},
                {QStringLiteral("imagePaths"), QVariant(images).toList()},
                {QStringLiteral("filePaths"), QVariant(files).toList()},
                {QStringLiteral("target"), target}};
    }

    // The order matters: layout takes its path from dir, and host and service both use messenger,
    // so messenger is built before them and destroyed after them.
    QTemporaryDir dir;
    AppStorageLayout layout{dir.path()};
    ScriptedMessenger messenger;
    MethodChannel host{messenger, kClipboardBundleChannelName};
    HostAnswer answer = HostAnswer::success;
    QList<MethodCall> calls;
    PlatformPromptClipboardService service{buildDefaultPromptClipboardCopies(layout), &messenger};
};

using Result = PromptClipboardCopyResult;

}  // namespace

TEST_F(PromptCopyTest, CommandLineTargetsSendItemsOrFallBack)
{
    const auto pdf = stored(QStringLiteral("manual.pdf"), "%PDF", QStringLiteral("application/pdf"));
    const auto notes = stored(QStringLiteral("notes.md"), "# n");
    const SavedDialogSnapshot withPdf{QStringLiteral("d1"), QStringLiteral("Read"), {pdf, notes}};

    const Result sent = copy(withPdf, PromptTarget::claudeCodeCli);
    // Read by position across these tests: all attachments were copied, the plan had some to send
    // as items, no planned item is left undelivered, and another copy step is awaited.
    EXPECT_EQ(sent, (Result{true, true, true, false}));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, QStringLiteral("copyPromptBundle"));
    const QString withItems = QStringLiteral(
        "Read\n\nAttachments included in this paste as separate images/files: manual.pdf.\n"
        "Attachment file paths: %1.\n\nText attachment: notes.md\n```markdown\n# n\n```")
                                  .arg(absolute(pdf));
    // The empty image list is still sent as a key of its own. The text is the version for use with
    // items, so its heading says that they are included.
    EXPECT_EQ(calls[0].arguments, QVariant(bundle(withItems, {}, {absolute(pdf)}, QStringLiteral("claudeCodeCli"))));
    // The host wrote the clipboard; the service itself wrote nothing.
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));

    // A host that fails or does not know the method, or no host at all:
    // the fallback text, as plain text, never an error.
    for (HostAnswer failing : {HostAnswer::error, HostAnswer::notImplemented}) {
        // The host is asked first in both rounds; only its answer leads to the fallback text. The
        // target is now Codex CLI, so the text has no line of paths.
        answer = failing;
        EXPECT_EQ(copy(withPdf, PromptTarget::codexCli), (Result{false, true, false, false}));
        EXPECT_EQ(clipboardText(),
                  QStringLiteral("Read\n\nAttachments that could not be copied as images/files on this "
                                 "platform: manual.pdf.\n\nText attachment: notes.md\n```markdown\n# n\n```"));
    }
    // A null messenger stands for a platform without a host, and the service must then go straight
    // to the fallback.
    PlatformPromptClipboardService noHost(buildDefaultPromptClipboardCopies(layout), nullptr);
    const auto shot = stored(QStringLiteral("shot.png"), "png");
    EXPECT_EQ(await(noHost.copySavedDialog({QStringLiteral("d2"), QStringLiteral("Fix"), {shot}},
                                           PromptTarget::codexCli)),
              (Result{false, true, false, false}));
    EXPECT_EQ(clipboardText(), QStringLiteral("Fix\n\nAttachments that could not be copied as images/files on "
                                              "this platform: shot.png."));

    // Only text attachments: no channel call, plain text, all copied.
    calls.clear();
    // Everything is inlined, so there are no items and the host is not needed, although it would
    // answer with success here.
    EXPECT_EQ(copy({QStringLiteral("d3"), QStringLiteral("Go"), {notes}}, PromptTarget::codexCli),
              (Result{true, false, true, false}));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(clipboardText(), QStringLiteral("Go\n\nText attachment: notes.md\n```markdown\n# n\n```"));
}

TEST_F(PromptCopyTest, TextOnlyTargetsAndFailedPlans)
{
    const auto shot = stored(QStringLiteral("shot.png"), "png");
    // The note names shot.png but the image itself is not copied, so the first value is false. No
    // items were planned, so the host is not called either.
    EXPECT_EQ(copy({QStringLiteral("d1"), QStringLiteral("Hi"), {shot}}, PromptTarget::claudeCodeWeb),
              (Result{false, false, true, false}));
    EXPECT_EQ(clipboardText(), QStringLiteral("Hi\n\nAttachments not copied for Claude Code Web: shot.png"));
    EXPECT_EQ(copy({QStringLiteral("d1"), QStringLiteral("Hi"), {}}, PromptTarget::claudeWeb),
              (Result{true, false, true, false}));
    EXPECT_TRUE(calls.isEmpty());

    // A text attachment that cannot be read fails the copy; nothing is written.
    const SavedDialogAttachment gone{QStringLiteral("gone.txt"), QStringLiteral("attachments/ab/gone.txt"), {}};
    // The plan is built before the clipboard is touched, so the text of the previous copy is still
    // there afterwards.
    EXPECT_THROW(copy({QStringLiteral("d1"), QStringLiteral("x"), {gone}}, PromptTarget::codexCli),
                 FileSystemException);
    EXPECT_EQ(clipboardText(), QStringLiteral("Hi"));
}

TEST_F(PromptCopyTest, CodexWebAlternatesTextAndAttachments)
{
    const auto shot = stored(QStringLiteral("shot.png"), "png", QStringLiteral("image/png"));
    const SavedDialogSnapshot prompt{QStringLiteral("d1"), QStringLiteral("Make it blue"), {shot}};
    // The first copy puts only the text on the clipboard and says that more is to come. The second
    // sends the attachments through the host and ends the round.
    const Result textStep{false, true, false, true};
    const Result attachmentStep{true, true, true, false};

    EXPECT_EQ(copy(prompt, PromptTarget::codexWeb), textStep);
    EXPECT_EQ(clipboardText(), QStringLiteral("Make it blue"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(copy(prompt, PromptTarget::codexWeb), attachmentStep);
    ASSERT_EQ(calls.size(), 1);
    // The text is empty in this step: the first one already delivered it, and sending it again
    // would paste the prompt twice.
    EXPECT_EQ(calls[0].arguments, QVariant(bundle(QString(), {absolute(shot)}, {}, QStringLiteral("codexWeb"))));
    // After the attachments the round is complete, so a third copy begins again with the text.
    EXPECT_EQ(copy(prompt, PromptTarget::codexWeb), textStep);

    // An edited prompt starts over at its text.
    SavedDialogSnapshot edited = prompt;
    // The copy just made was a text step, so without the edit the attachments would be next. The
    // changed text has to make the service forget that place.
    edited.text += QLatin1Char('!');
    EXPECT_EQ(copy(edited, PromptTarget::codexWeb), textStep);
    // So does a copy for another target in between, and the restart flag.
    EXPECT_EQ(copy(edited, PromptTarget::claudeCodeWeb).awaitingMoreCopySteps, false);
    // The text step for edited had been made already; only the copy for Claude Code Web in between
    // makes this one a text step again.
    EXPECT_EQ(copy(edited, PromptTarget::codexWeb), textStep);
    // Without the flag this copy would send the attachments, as the one before it was the text
    // step.
    EXPECT_EQ(copy(edited, PromptTarget::codexWeb, true), textStep);
    // Another attachment order is another prompt too.
    const auto second = stored(QStringLiteral("b.pdf"), "%PDF");
    // An empty prompt text does not skip the text step. The next copy has the same id, text and
    // attachments and differs only in their order, which is enough to start over.
    EXPECT_EQ(copy({QStringLiteral("d2"), QString(), {shot, second}}, PromptTarget::codexWeb), textStep);
    EXPECT_EQ(copy({QStringLiteral("d2"), QString(), {second, shot}}, PromptTarget::codexWeb), textStep);

    // A failing host writes nothing and the next copy tries the attachments again.
    calls.clear();
    // The last copy of edited was a text step, so its attachments are next. The copies of d2 in
    // between did not disturb that place, as they belong to another dialog.
    answer = HostAnswer::error;
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    EXPECT_EQ(copy(edited, PromptTarget::codexWeb), (Result{false, true, false, false}));
    // Unlike the command-line targets, this step writes no fallback text: the text went out in its
    // own step, and the user's clipboard is left as it was.
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    answer = HostAnswer::success;
    // Only a successful call moves the round forward, so the attachments are offered again and not
    // the text.
    EXPECT_EQ(copy(edited, PromptTarget::codexWeb), attachmentStep);
    // One call that failed and one that succeeded.
    EXPECT_EQ(calls.size(), 2);

    // Without attachments: plain text every time.
    EXPECT_EQ(copy({QStringLiteral("d3"), QStringLiteral("plain"), {}}, PromptTarget::codexWeb),
              (Result{true, false, true, false}));
    // The repeat shows that no step is kept for a prompt without attachments; an alternating one
    // would give a different result here.
    EXPECT_EQ(copy({QStringLiteral("d3"), QStringLiteral("plain"), {}}, PromptTarget::codexWeb),
              (Result{true, false, true, false}));
}
