// The cards' services over a real library: copying for a coding agent (the
// remembered target, the move to EXECUTING, the toasts and failures), the
// keyboard copies, and the attachment actions with their messages.
#include "infrastructure/media/attachment_intake.h"
#include "infrastructure/media/attachment_open_service.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "presentation/screens/pane/attachment_strip_rows.h"
#include "presentation/screens/pane/attachment_strip_thumbnail.h"
#include "presentation/screens/pane/dialog_card_services.h"
#include "presentation/screens/pane/dialog_card_value.h"
#include "support/workspace_screen_fixture.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <qcoro/qcorofuture.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

QCoro::Task<std::optional<PromptTarget>> chooseTarget(std::optional<PromptTarget> target)
{
    co_return target;
}

// A menu that stays open until the test answers it.
QCoro::Task<std::optional<PromptTarget>> openMenuUntilAnswered(QFuture<std::optional<PromptTarget>> answer)
{
    co_return co_await answer;
}

class DialogCardServicesTest : public WorkspaceScreenTest {
protected:
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        startScreen();
        services = std::make_unique<DialogCardServices>(collaborators());
    }

    void TearDown() override
    {
        // The editor's own follow-up work (reloading the edited prompt) must
        // land before its scope goes.
        try {
            advance(0);
        } catch (const std::exception&) {
            // The test closed the database on purpose.
        }
        services.reset();
        WorkspaceScreenTest::TearDown();
    }

    DialogCardServices::Collaborators collaborators()
    {
        DialogCardServices::Collaborators c;
        c.database = &storage->database();
        c.editor = &workspace->conversationEditorService();
        c.dialogs = &workspace->dialogRepository();
        c.attachments = &workspace->attachmentRepository();
        c.clipboard = &workspace->promptClipboardService();
        c.opener = &workspace->attachmentOpenService();
        c.importActivity = &workspace->attachmentImportActivity();
        c.preferences = state->preferences();
        c.toasts = &toasts;
        c.quickSearch = &state->quickSearch()->service();
        c.highlights = &state->quickSearch()->highlights();
        c.storageLayout = storage->layout();
        c.downloadsDirectory = dir.filePath(QStringLiteral("downloads"));
        c.composerHasFocus = [this] { return composerFocused; };
        c.composerTargetAnchor = [] { return std::optional<QRectF>(QRectF(10, 10, 30, 30)); };
        c.targetMenu = [this](QRectF anchor, PromptTarget current) {
            menuAnchors.append(anchor);
            menuCurrents.append(current);
            if (heldMenu) {
                return openMenuUntilAnswered(heldMenu->future());
            }
            return chooseTarget(menuChoice);
        };
        return c;
    }

    // A stored prompt of a new selected task, in the given status.
    QString storedPrompt(const QString& text, const QString& status)
    {
        createSelectedTask();
        ConversationEditorService& editor = workspace->conversationEditorService();
        editor.composerController()->setText(text);
        advance(ConversationEditorService::autosaveDelayMs);
        const QString id = editor.context()->dialogId;
        await(editor.setDialogStatus(id, status));
        settle();
        return id;
    }

    DialogListItem item(const QString& dialogId)
    {
        auto read = [dialogId](SqlConnection& c) { return DialogRepository::dialogListItemById(c, dialogId); };
        std::optional<DialogListItem> found = await(storage->database().execute(std::move(read)));
        EXPECT_TRUE(found.has_value());
        return found.value_or(DialogListItem{});
    }

    QString status(const QString& dialogId)
    {
        return await(workspace->dialogRepository().getById(dialogId)).value_or(Dialog{}).status;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("sources/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    std::unique_ptr<DialogCardServices> services;
    bool composerFocused = false;
    std::optional<PromptTarget> menuChoice;
    std::shared_ptr<QPromise<std::optional<PromptTarget>>> heldMenu;
    QList<QRectF> menuAnchors;
    QList<PromptTarget> menuCurrents;
};

}  // namespace

TEST_F(DialogCardServicesTest, ACardCopyRemembersItsTargetAndMovesOpenPromptsToExecuting)
{
    const QString open = storedPrompt(QStringLiteral("Split the tokenizer"), QStringLiteral("OPEN"));
    const QString done = storedPrompt(QStringLiteral("Already shipped"), QStringLiteral("DONE"));

    // Setting off: the copy leaves the status alone.
    await(services->copyDialogItem(item(open), std::nullopt, false));
    EXPECT_EQ(toastText(), QStringLiteral("Copied for Codex CLI."));
    EXPECT_EQ(toastTone(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Split the tokenizer"));
    EXPECT_EQ(status(open), QStringLiteral("OPEN"));

    state->preferences()->setSetExecutingOnCopyWhenOpen(true);
    await(services->copyDialogItem(item(done), PromptTarget::chatGptWeb, true));
    EXPECT_EQ(toastText(), QStringLiteral("Copied for ChatGPT Web."));
    EXPECT_EQ(status(done), QStringLiteral("DONE"));
    // The override became the remembered target; every menu now shows no check.
    EXPECT_EQ(state->preferences()->promptTarget(), QStringLiteral("chatGptWeb"));
    EXPECT_EQ(services->promptTarget(), PromptTarget::chatGptWeb);

    // The card's menu: Claude CLI chosen, copied for it, and remembered.
    menuChoice = PromptTarget::claudeCodeCli;
    await(services->openCardTargetMenuTask(item(open), QRectF(100, 200, 30, 26)));
    ASSERT_EQ(menuCurrents.size(), 1);
    EXPECT_EQ(menuCurrents[0], PromptTarget::chatGptWeb);
    EXPECT_EQ(toastText(), QStringLiteral("Copied for Claude CLI."));
    EXPECT_EQ(services->promptTargetName(), QStringLiteral("claudeCodeCli"));
    EXPECT_EQ(status(open), QStringLiteral("EXECUTING"));
    const QVariantList rows = services->targetMenuRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[1].toMap().value(QStringLiteral("checked")).toBool());

    // A dismissed menu does nothing.
    menuChoice.reset();
    toasts.clear();
    await(services->openCardTargetMenuTask(item(done), QRectF()));
    EXPECT_EQ(toastText(), QString());
    EXPECT_EQ(services->promptTargetName(), QStringLiteral("claudeCodeCli"));
}

TEST_F(DialogCardServicesTest, TheMenuWithoutALayerIsAskedThroughItsSignal)
{
    DialogCardServices::Collaborators c = collaborators();
    c.targetMenu = {};
    services = std::make_unique<DialogCardServices>(c);
    const QString id = storedPrompt(QStringLiteral("Plan the release"), QStringLiteral("OPEN"));
    QSignalSpy asked(services.get(), &DialogCardServices::targetMenuRequested);
    services->openCardTargetMenu(QVariant::fromValue(DialogCardValue::from(item(id))), QRectF(5, 6, 7, 8));
    ASSERT_TRUE(processEventsUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0][0].toRectF(), QRectF(5, 6, 7, 8));
    services->answerTargetMenu(QStringLiteral("codexWeb"));
    EXPECT_TRUE(processEventsUntil([&] { return toastText() == QStringLiteral("Text copied."); })) << qPrintable(toastText());
    EXPECT_EQ(state->preferences()->promptTarget(), QStringLiteral("codexWeb"));
}

TEST_F(DialogCardServicesTest, KeyboardCopiesTakeTheComposerWhenFocusedElseTheActivePromptsStoredText)
{
    // Nothing under edit: nothing happens.
    await(services->copyPrimaryTask());
    EXPECT_EQ(toastText(), QString());

    const QString id = storedPrompt(QStringLiteral("Stored text"), QStringLiteral("OPEN"));
    ConversationEditorService& editor = workspace->conversationEditorService();
    editor.composerController()->setText(QStringLiteral("Stored text, still typing"));

    await(services->copyPrimaryTask());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Stored text"));

    composerFocused = true;
    await(services->copyPrimaryTask());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Stored text, still typing"));

    // The keyboard menu over the composer copies its text for the chosen target.
    menuChoice = PromptTarget::claudeCodeCli;
    await(services->openCopyTargetMenuTask());
    EXPECT_EQ(menuAnchors.value(0), QRectF(10, 10, 30, 30));
    EXPECT_EQ(toastText(), QStringLiteral("Copied for Claude CLI."));
    EXPECT_EQ(state->preferences()->promptTarget(), QStringLiteral("claudeCodeCli"));

    // Without composer focus, the active prompt's card must be on screen (or the header).
    composerFocused = false;
    toasts.clear();
    await(services->openCopyTargetMenuTask());
    EXPECT_EQ(menuAnchors.size(), 1);
    EXPECT_EQ(toastText(), QString());
    EXPECT_EQ(status(id), QStringLiteral("OPEN"));
}

TEST_F(DialogCardServicesTest, AFailedReadOrAGoneScreenEndsTheCopyQuietlyOrWithOneMessage)
{
    const QString id = storedPrompt(QStringLiteral("Copy me"), QStringLiteral("OPEN"));
    const DialogListItem listed = item(id);

    // The pane goes while its menu is open: the choice copies nothing and shows nothing.
    heldMenu = std::make_shared<QPromise<std::optional<PromptTarget>>>();
    heldMenu->start();
    auto copy = services->openCardTargetMenuTask(listed, QRectF(0, 0, 10, 10));
    services->dispose();
    heldMenu->addResult(PromptTarget::claudeCodeCli);
    heldMenu->finish();
    await(std::move(copy));
    EXPECT_EQ(toastText(), QString());
    EXPECT_EQ(state->preferences()->promptTarget(), QStringLiteral("codexCli"));
    heldMenu.reset();

    // The attachment rows cannot be read: the copy says it failed.
    services = std::make_unique<DialogCardServices>(collaborators());
    storage->database().close();
    await(services->copyDialogItem(listed, std::nullopt, false));
    EXPECT_EQ(toastText(), QStringLiteral("Copying to the clipboard failed."));
    EXPECT_EQ(toastTone(), 2);
}

TEST_F(DialogCardServicesTest, AttachmentsOpenDownloadAndRemoveWithTheirMessages)
{
    const QString id = storedPrompt(QStringLiteral("With files"), QStringLiteral("OPEN"));
    ConversationEditorService& editor = workspace->conversationEditorService();
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString png = dir.filePath(QStringLiteral("sources/photo.PNG"));
    QDir().mkpath(dir.filePath(QStringLiteral("sources")));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString notes = writeFile(QStringLiteral("notes.txt"), "plain notes");
    await(editor.attachPaths({png, notes}));

    AttachmentStripRows* rows = services->attachmentRows(id);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(services->attachmentRows(id), rows);  // one stream per prompt
    ASSERT_TRUE(processEventsUntil([&] { return rows->count() == 2; }));
    const QVariantMap image = rows->rowsVariant()[1].toMap();
    const QVariantMap text = rows->rowsVariant()[0].toMap();
    EXPECT_EQ(image.value(QStringLiteral("fileName")).toString(), QStringLiteral("photo.PNG"));
    EXPECT_TRUE(image.value(QStringLiteral("isImage")).toBool());
    EXPECT_EQ(text.value(QStringLiteral("extension")).toString(), QStringLiteral("TXT"));
    EXPECT_FALSE(text.value(QStringLiteral("isImage")).toBool());
    EXPECT_EQ(rows->countLabel(), QStringLiteral("2 attachments"));

    // The thumbnail is decoded at tile size, not whole.
    const QImage thumbnail =
        decodeAttachmentThumbnail(storage->layout(), image.value(QStringLiteral("storagePath")).toString(), 108);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.height(), 108);
    EXPECT_LE(thumbnail.width(), 220);

    // Downloading twice: the second copy is numbered, and the toast says where.
    const QString textId = text.value(QStringLiteral("id")).toString();
    await(services->downloadAttachmentTask(textId));
    const QString first = dir.filePath(QStringLiteral("downloads/notes.txt"));
    EXPECT_EQ(toastText(), QStringLiteral("Downloaded notes.txt\n") + first);
    await(services->downloadAttachmentTask(textId));
    EXPECT_EQ(toastText(), QStringLiteral("Downloaded notes.txt\n") + dir.filePath(QStringLiteral("downloads/notes (1).txt")));

    // A stored file gone missing: its tile shows the extension, download and open say so.
    const QString imagePath = storage->layout().resolveAttachmentFilePath(image.value(QStringLiteral("storagePath")).toString());
    ASSERT_TRUE(QFile::remove(imagePath));
    EXPECT_TRUE(decodeAttachmentThumbnail(storage->layout(), image.value(QStringLiteral("storagePath")).toString(), 108)
                    .isNull());
    const QString imageId = image.value(QStringLiteral("id")).toString();
    await(services->downloadAttachmentTask(imageId));
    EXPECT_EQ(toastText(), QStringLiteral("Could not download photo.PNG"));
    EXPECT_EQ(toastTone(), 2);
    toasts.clear();
    await(services->openAttachmentTask(imageId));
    EXPECT_EQ(toastText(), QStringLiteral("photo.PNG could not be found."));

    // Removing: the row and its tile go, with the toast.
    await(services->removeAttachmentTask(textId));
    EXPECT_EQ(toastText(), QStringLiteral("Removed notes.txt"));
    EXPECT_TRUE(processEventsUntil([&] { return rows->count() == 1; }));

    // A removal that fails says so and the row stays.
    storage->database().close();
    await(services->removeAttachmentTask(imageId));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Could not remove photo.PNG"))) << qPrintable(toastText());
    EXPECT_EQ(rows->count(), 1);
}
