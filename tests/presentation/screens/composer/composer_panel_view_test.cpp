// The composer inside the pane, offscreen over a real library on the fake
// clock, driven with real keys, clicks and drags: its texts, the keys the
// editor takes (indent, undo and redo, line end, the workspace's Control+K)
// and leaves to the field (word moves), resizing and the size toggles, and
// attachment import from the choosers and from drops, with its toasts and
// the focus given back to the composer.
#include "application/services/composer_text_controller.h"
#include "infrastructure/media/attachment_intake.h"
#include "infrastructure/pickers/attachment_pickers.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "presentation/screens/composer/composer_panel_state.h"
#include "presentation/screens/pane/workspace_pane_controller.h"
#include "presentation/shortcuts/workspace_shortcut_router.h"
#include "presentation/widgets/conversation_context_menu.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QPromise>
#include <QtGui/QDropEvent>
#include <QtQml/QQmlProperty>
#include <QtQml/qqml.h>
#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <qcoro/qcorofuture.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The pane sits inside the shortcut scope, so the workspace's chords can be tried while the
// composer has the focus. The menu layer comes later and is drawn above it. "elsewhere" lies
// outside the scope and gives the tests somewhere to move the focus. The two required properties
// must be supplied when the view is loaded.
const QByteArray kHarness = R"(
import QtQuick
import Corvane.App
Item {
    id: root
    width: 1000
    height: 760
    required property WorkspaceScreenState screenState
    required property AppThemeState theme
    StatusColorVisuals { id: colors }
    WorkspaceShortcutScope {
        anchors.fill: parent
        router: root.screenState.shortcuts
        WorkspacePanePlace {
            anchors.fill: parent
            paneState: root.screenState.pane
            shortcuts: root.screenState.shortcuts
            theme: root.theme
        }
    }
    WorkspaceMenuLayer { anchors.fill: parent; host: root.screenState.menus; theme: root.theme; statusColors: colors }
    // Where a chooser's window would hold the keys.
    Item { objectName: "elsewhere"; width: 1; height: 1 }
}
)";

// Choosers that answer what the test scripts, optionally only once released.
class ScriptedPickers final : public AttachmentPickers {
public:
    // Selects which exception the next picks throw; it stays in force until a test sets it back to
    // none.
    enum class Failure { none, unavailable, unsupported };

    // The call is counted first, so failed and cancelled picks count too. A scripted failure
    // throws before any waiting and reaches the caller when it awaits the task.
    QCoro::Task<std::vector<PickedAttachmentFile>> pickFiles() override
    {
        ++opens;
        const Failure now = failure;
        if (now == Failure::unsupported) {
            throw AttachmentPickerUnsupportedError("no file chooser here");
        }
        if (now == Failure::unavailable) {
            throw AttachmentPickerUnavailableError("chooser missing");
        }
        // The answer is read after the wait, so a test may still change files while the chooser is
        // held open.
        co_await waitIfHeld();
        co_return files;
    }
    // Works like pickFiles, with one difference in the answer: an empty optional stands for a
    // chooser closed without a choice.
    QCoro::Task<std::optional<PickedAttachmentFile>> pickPhoto() override
    {
        ++opens;
        const Failure now = failure;
        if (now == Failure::unsupported) {
            throw AttachmentPickerUnsupportedError("no photo library here");
        }
        if (now == Failure::unavailable) {
            throw AttachmentPickerUnavailableError("chooser missing");
        }
        co_await waitIfHeld();
        co_return photo;
    }
    // Picks started from now on wait until release(). Starting the promise marks its future as
    // running, so awaiting it suspends the pick.
    void hold() { held = std::make_shared<QPromise<void>>(), held->start(); }
    // Needs a hold() before it, as it finishes the promise without a check. held is emptied first,
    // so a pick started afterwards answers at once, while the local pointer keeps the promise
    // alive until finish() is done.
    void release()
    {
        std::shared_ptr<QPromise<void>> open = std::exchange(held, nullptr);
        open->finish();
    }

    std::vector<PickedAttachmentFile> files;
    std::optional<PickedAttachmentFile> photo;
    Failure failure = Failure::none;
    std::shared_ptr<QPromise<void>> held;
    int opens = 0;

private:
    QCoro::Task<> waitIfHeld()
    {
        if (held) {
            // The future is a copy of its own, so the wait does not depend on held, which
            // release() empties before it finishes the promise.
            const QFuture<void> answer = held->future();
            co_await answer;
        }
    }
};

class ComposerPanelView : public WorkspaceScreenTest {
protected:
    // The pickers are handed over before the base SetUp runs, and the state is then made again so
    // that it uses them. The screen is started and a task selected before the view loads, so the
    // harness finds a composer to show.
    void SetUp() override
    {
        attachmentPickers = &pickers;
        WorkspaceScreenTest::SetUp();
        // The fixture made its state before the pickers were known.
        state.reset();
        state = makeState();
        startScreen();
        task = createSelectedTask();
        view = LoadedView::loadInline(kHarness,
                                      {{QStringLiteral("screenState"), QVariant::fromValue(state.get())},
                                       {QStringLiteral("theme"), QVariant::fromValue(app->themeState())}},
                                      QSize(1000, 760));
        ASSERT_NE(view, nullptr);
        // Drawing once makes the view lay itself out before its items are looked up and measured.
        view->grab();
        advance(0);
        editor = view->require(QStringLiteral("composerInput"));
        composer = state->pane()->composer();
        focusComposer();
    }
    // The view is dropped while the state it is bound to still exists; the base class then takes
    // down the rest.
    void TearDown() override
    {
        advance(0);
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    // A failed assertion here leaves only this helper, not the test that called it.
    void focusComposer()
    {
        editor->forceActiveFocus();
        ASSERT_TRUE(editor->hasActiveFocus());
    }
    QQuickItem* item(const QString& name) { return view->require(name); }
    // ToolTip.text is an attached property, so its name can be resolved only within the item's QML
    // context, where the type has been imported.
    QString tooltip(const QString& name)
    {
        QQuickItem* it = item(name);
        return QQmlProperty(it, QStringLiteral("ToolTip.text"), qmlContext(it)).read().toString();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(&view->window(), Qt::Key(k), mods);
        QCoreApplication::processEvents();
    }
    // Sends one key click per character through Latin-1, so text outside that range cannot be
    // typed this way.
    void typeText(const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClick(&view->window(), c.toLatin1());
        }
        QCoreApplication::processEvents();
    }
    ComposerTextController* text() { return workspace->conversationEditorService().composerController(); }
    // Reads the stored attachments of the selected task, not the composer's counts. It needs a
    // selected task, since the context is dereferenced without a check.
    std::vector<Attachment> attachments()
    {
        const QString dialog = workspace->conversationEditorService().context()->dialogId;
        return await(workspace->attachmentRepository().listAttachments(dialog));
    }
    // The local QFile is flushed and closed as the function returns, so the caller can read the
    // path at once. An existing file of that name is overwritten.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Lists files in the library's attachments folder at any depth. Tests use it to show that a
    // refused import left no copy behind, which the attachment records alone would not tell.
    QStringList storedFiles() const
    {
        QStringList found;
        const QString folder = storage->layout().attachmentsDirectoryPath();
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        return found;
    }
    QPoint centerOf(QQuickItem* it) { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint(); }
    // Any type other than Drop is sent as a drag entering the window. sendEvent delivers before it
    // returns, so the event can live on the stack; the mime data stays the caller's.
    void sendDrag(QEvent::Type type, QPoint at, QMimeData* data)
    {
        if (type == QEvent::Drop) {
            QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view->window(), &event);
        } else {
            QDragEnterEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view->window(), &event);
        }
    }

    // Holds the source files that tests pick or drop, apart from the library's own folder, so
    // storedFiles() does not find them.
    QTemporaryDir files;
    ScriptedPickers pickers;
    QString task;
    std::unique_ptr<LoadedView> view;
    QQuickItem* editor = nullptr;
    ComposerPanelState* composer = nullptr;
};

}  // namespace

TEST_F(ComposerPanelView, TextsOfTheToolbarAndStatusRow)
{
    EXPECT_EQ(tooltip(QStringLiteral("composerTagsButton")), QStringLiteral("Tags"));
    EXPECT_EQ(tooltip(QStringLiteral("composerSnippetsButton")), QStringLiteral("Snippets"));
    EXPECT_EQ(tooltip(QStringLiteral("composerExpandButton")), QStringLiteral("Expand input"));
    EXPECT_EQ(tooltip(QStringLiteral("composerMinimizeButton")), QStringLiteral("Minimize input"));
    EXPECT_EQ(tooltip(QStringLiteral("composerSaveVersionButton")), QStringLiteral("Save version"));
    EXPECT_EQ(tooltip(QStringLiteral("composerAttachButton")), QStringLiteral("Attach"));
    EXPECT_EQ(tooltip(QStringLiteral("composerPhotosButton")), QStringLiteral("Photos"));
    EXPECT_EQ(item(QStringLiteral("composerSaveVersionButton"))->property("text").toString(), QStringLiteral("v+"));
    EXPECT_EQ(editor->property("placeholderText").toString(), QStringLiteral("Write the next prompt fragment\u2026"));
    EXPECT_EQ(item(QStringLiteral("composerAutosaveStatusBadge"))->property("label").toString(),
              QStringLiteral("Saved"));
    EXPECT_EQ(item(QStringLiteral("composerUpdatedBadge"))->property("label").toString(), QStringLiteral("Not saved"));
    EXPECT_EQ(item(QStringLiteral("composerVersionBadge"))->property("label").toString(), QStringLiteral("v0"));
    // No attachments, no import: no badges and no spinner.
    EXPECT_FALSE(item(QStringLiteral("composerAttachCountBadge"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("composerPhotoCountBadge"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("composerAttachmentLoadingSpinner"))->isVisible());

    // "Saved" is dimmed until 400 ms after the last key, then blue.
    QQuickItem* saved = item(QStringLiteral("composerAutosaveStatusBadge"));
    const QColor blue = QColor::fromRgba(0xFF2855C5);
    EXPECT_EQ(saved->property("textColor").value<QColor>(), blue);
    // Typing happens at 0 and 300 ms. At 600 ms the badge is still dimmed, though 600 ms have
    // passed since the first key, because only 300 have passed since the last; at 700 ms it turns
    // blue. Each key therefore starts the 400 ms again.
    typeText(QStringLiteral("Refactor"));
    EXPECT_NE(saved->property("textColor").value<QColor>(), blue);
    advance(300);
    typeText(QStringLiteral(" it"));
    advance(300);
    EXPECT_NE(saved->property("textColor").value<QColor>(), blue);
    advance(100);
    EXPECT_EQ(saved->property("textColor").value<QColor>(), blue);

    // Once stored, the prompt reads "just now" and its version.
    advance(ConversationEditorService::autosaveDelayMs);
    // The badge read "Not saved" above; it changes once the autosave delay has run out on the fake
    // clock.
    EXPECT_EQ(item(QStringLiteral("composerUpdatedBadge"))->property("label").toString(), QStringLiteral("just now"));
    ASSERT_EQ(text()->text(), QStringLiteral("Refactor it"));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
}

TEST_F(ComposerPanelView, TabIndentsUndoAndRedoGoToTheEditorAndFocusStays)
{
    typeText(QStringLiteral("one"));
    key(Qt::Key_Return);
    key(Qt::Key_Tab);
    typeText(QStringLiteral("two"));
    EXPECT_EQ(text()->text(), QStringLiteral("one\n\ttwo"));
    EXPECT_TRUE(editor->hasActiveFocus());
    // Shift+Tab outdents the caret's line wherever the caret is.
    key(Qt::Key_Left);
    // Qt reports Shift+Tab as the key Backtab with Shift held, so that is what is sent here.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(text()->text(), QStringLiteral("one\ntwo"));
    // In "one\n\ttwo" the caret was at 8 and Left took it to 7, between "w" and "o". Removing the
    // tab in front of it shifts it to 6, which is the same place in the word.
    EXPECT_EQ(text()->value().selection, TextSelection::collapsed(6));
    EXPECT_TRUE(editor->hasActiveFocus());

    // Both lines selected: one tab each, one undo step.
    advance(600);
    // The selection from 0 to 7 covers the whole of "one\ntwo", so the indent has to reach both
    // lines.
    text()->setSelection({0, 7, false});
    key(Qt::Key_Tab);
    EXPECT_EQ(text()->text(), QStringLiteral("\tone\n\ttwo"));
    advance(600);
    // The rows build on each other: each starts from the text the row before it left, going back
    // and forth between undo and redo. They cannot be reordered or removed singly without changing
    // the expected texts.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* expected;
    } chords[] = {
        {Qt::Key_Z, Qt::ControlModifier, "one\ntwo"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\tone\n\ttwo"},
        {Qt::Key_Z, Qt::MetaModifier, "one\ntwo"},
        {Qt::Key_Y, Qt::ControlModifier, "\tone\n\ttwo"},
        {Qt::Key_Z, Qt::ControlModifier, "one\ntwo"},
        {Qt::Key_Z, Qt::MetaModifier | Qt::ShiftModifier, "\tone\n\ttwo"},
    };
    for (const auto& chord : chords) {
        key(chord.key, chord.mods);
        EXPECT_EQ(text()->text(), QString::fromUtf8(chord.expected)) << chord.key << " " << int(chord.mods);
        // The field is checked next to the model, since a chord handled by the field's own undo
        // could leave the two with different texts.
        EXPECT_EQ(editor->property("text").toString(), QString::fromUtf8(chord.expected));
    }
    // Meta+Y is no composer chord: the text stays.
    key(Qt::Key_Y, Qt::MetaModifier);
    EXPECT_EQ(text()->text(), QStringLiteral("\tone\n\ttwo"));
    EXPECT_TRUE(editor->hasActiveFocus());
}

TEST_F(ComposerPanelView, LineEndKeysStopBeforeTrailingBlankLines)
{
    text()->setValue({QStringLiteral("abc\n\n\n"), TextSelection::collapsed(1), TextRange::empty()});
    key(Qt::Key_End);
    // The text is 6 characters long with three line breaks at its end. The caret stops at 3, right
    // after "c", and not at 6.
    EXPECT_EQ(text()->value().selection, TextSelection::collapsed(3));
    text()->setSelection(TextSelection::collapsed(1));
    key(Qt::Key_End, Qt::ShiftModifier);
    // With Shift the anchor stays at 1 and the moving end stops at the same offset, 3.
    EXPECT_EQ(text()->value().selection, (TextSelection{1, 3, false}));
    text()->setSelection(TextSelection::collapsed(1));
    key(Qt::Key_Right, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(text()->value().selection, (TextSelection{1, 3, false}));
    // With more text below, End and Super+Right are the field's own line end.
    text()->setValue({QStringLiteral("abc def\n\nx"), TextSelection::collapsed(1), TextRange::empty()});
    key(Qt::Key_End);
    // "abc def" is 7 characters long, so 7 is the end of the caret's own line, ahead of the blank
    // line and the "x".
    EXPECT_EQ(text()->value().selection, TextSelection::collapsed(7));
    text()->setSelection(TextSelection::collapsed(1));
    key(Qt::Key_Right, Qt::MetaModifier);
    EXPECT_EQ(text()->value().selection, TextSelection::collapsed(7));
}

// Control+Right and Control+Shift+Right move and select by word in the
// composer as in every other text field here; they are no line-end keys.
TEST_F(ComposerPanelView, ControlArrowsMoveByWord)
{
    // The words start at 0, 4 and 8. Control+Right goes from one start to the next, which gives 4
    // and then, with Shift, the selection from 4 to 8.
    text()->setValue({QStringLiteral("abc def ghi\n\n"), TextSelection::collapsed(0), TextRange::empty()});
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(text()->value().selection, TextSelection::collapsed(4));
    key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text()->value().selection, (TextSelection{4, 8, false}));
    // From the selection's moving end at 8, one word back is 4, and without Shift the selection
    // collapses there.
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(text()->value().selection, TextSelection::collapsed(4));
    EXPECT_EQ(text()->text(), QStringLiteral("abc def ghi\n\n"));
}

TEST_F(ComposerPanelView, ControlKReachesTheWorkspace)
{
    text()->setValue({QStringLiteral("abc def\n\nx"), TextSelection::collapsed(1), TextRange::empty()});

    // Control+K opens the task's prompt-wide menu instead of deleting the line's end.
    QSignalSpy menu(state->pane(), &WorkspacePaneState::conversationMenuRequested);
    // At offset 0 the whole first line lies after the caret, so a key that deleted to the line's
    // end would visibly change the text.
    text()->setSelection(TextSelection::collapsed(0));
    key(Qt::Key_K, Qt::ControlModifier);
    // Fatal, because the next line reads the first emission's argument.
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).toInt(), int(ConversationSubmenu::MarkAllPrompts));
    EXPECT_EQ(text()->text(), QStringLiteral("abc def\n\nx"));
}

TEST_F(ComposerPanelView, TheToolbarResizesMinimisesAndExpands)
{
    WorkspacePaneState* pane = state->pane();
    QQuickItem* handle = item(QStringLiteral("composerResizeHandle"));
    QQuickItem* body = item(QStringLiteral("composerBody"));
    // A point of the toolbar clear of its buttons, wherever the toolbar is now.
    auto grip = [handle] {
        return handle->mapToScene(QPointF(handle->width() * 0.6, handle->height() / 2)).toPoint();
    };
    advance(0);
    const double before = body->height();
    ASSERT_GT(before, 0);
    // Fixed for the whole drag. The moves below are all offsets from this point, with a positive
    // dy meaning upwards and so a taller body.
    const QPoint start = grip();

    QTest::mousePress(&view->window(), Qt::LeftButton, {}, start);
    // Moves in small steps, as a hand would, so the press becomes a drag and does not end as a tap
    // on the toolbar.
    for (int dy = 10; dy <= 120; dy += 10) {
        QTest::mouseMove(&view->window(), start - QPoint(0, dy));
    }
    advance(0);
    ASSERT_TRUE(composer->resizing());
    ASSERT_TRUE(pane->composerBodyHeightOverride());
    EXPECT_NEAR(*pane->composerBodyHeightOverride(), before + 120, 1);
    // Down until the body would be lower than the status row plus 90:
    // minimised, the last height kept.
    std::optional<double> lastHeight;
    // The height is noted before each move, so when the loop stops lastHeight is the one in force
    // before the move that minimised the body. Comparing it afterwards shows that minimising does
    // not overwrite the height.
    for (int dy = 100; dy >= -120 && !pane->isInputMinimized(); dy -= 20) {
        lastHeight = pane->composerBodyHeightOverride();
        QTest::mouseMove(&view->window(), start - QPoint(0, dy));
    }
    EXPECT_TRUE(pane->isInputMinimized());
    EXPECT_EQ(pane->composerBodyHeightOverride(), lastHeight);
    // Back up in the same drag: a new height from the heights at its start.
    for (int dy = -100; dy <= 60; dy += 20) {
        QTest::mouseMove(&view->window(), start - QPoint(0, dy));
    }
    QTest::mouseRelease(&view->window(), Qt::LeftButton, {}, start - QPoint(0, 60));
    advance(0);
    EXPECT_FALSE(pane->isInputMinimized());
    EXPECT_FALSE(composer->resizing());
    ASSERT_TRUE(pane->composerBodyHeightOverride());
    EXPECT_NEAR(*pane->composerBodyHeightOverride(), before + 60, 1);
    // The override is only the wanted height; the view is drawn so that the body's real height can
    // be compared with it.
    view->grab();
    EXPECT_NEAR(body->height(), before + 60, 1);

    // A tap on the toolbar minimises and restores; expand while minimised
    // comes back expanded in one step; a tap while expanded returns to normal.
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, grip());
    EXPECT_TRUE(pane->isInputMinimized());
    EXPECT_FALSE(body->isVisible());
    EXPECT_EQ(tooltip(QStringLiteral("composerMinimizeButton")), QStringLiteral("Restore input"));
    view->click(item(QStringLiteral("composerExpandButton")));
    EXPECT_TRUE(pane->isComposerExpanded());
    EXPECT_FALSE(pane->isInputMinimized());
    EXPECT_EQ(tooltip(QStringLiteral("composerExpandButton")), QStringLiteral("Collapse input"));
    advance(0);
    // The grip is looked up again because the toolbar has moved with the expanded body.
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, grip());
    EXPECT_FALSE(pane->isComposerExpanded());
    EXPECT_FALSE(pane->isInputMinimized());

    // The workspace's keys reach the same toggles.
    focusComposer();
    // Expanding and minimising exclude each other: the second chord has to clear the expanded
    // state that the first one set.
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(pane->isComposerExpanded());
    key(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(pane->isInputMinimized());
    EXPECT_FALSE(pane->isComposerExpanded());
}

TEST_F(ComposerPanelView, PickedFilesAndPhotosAreAttachedAndCounted)
{
    typeText(QStringLiteral("with files"));
    advance(ConversationEditorService::autosaveDelayMs);
    // Three shapes of answer: a name that differs from the file's own, a file without a name, and
    // bytes without a file. The expected list shows that the given name wins over "a.md", and that
    // a missing name is taken from the path, giving "b.txt".
    pickers.files = {{.name = QStringLiteral("notes.md"), .path = writeFile(QStringLiteral("a.md"), "# a")},
                     {.name = QString(), .path = writeFile(QStringLiteral("b.txt"), "b")},
                     {.name = QStringLiteral("raw.bin"), .bytes = QByteArray("bytes only")}};
    // Held before the click, so the spinner can be seen while the pick is still waiting for its
    // answer.
    pickers.hold();
    view->click(item(QStringLiteral("composerAttachButton")));
    // Counted while the chooser is open.
    EXPECT_TRUE(item(QStringLiteral("composerAttachmentLoadingSpinner"))->isVisible());
    pickers.release();
    // Copying and recording the files goes on after the release, so the count is awaited and not
    // read once.
    ASSERT_TRUE(processEventsUntil([&] { return composer->fileCount() == 3; }));
    advance(0);
    EXPECT_FALSE(item(QStringLiteral("composerAttachmentLoadingSpinner"))->isVisible());
    QStringList names;
    for (const Attachment& a : attachments()) {
        names << a.originalFilename + QLatin1Char(':') + a.sourceType.value_or(QString());
    }
    // The expected order is by name and not the order picked, which began with notes.md. Each
    // entry also carries the source it came from.
    EXPECT_EQ(names, (QStringList{"b.txt:file_picker", "notes.md:file_picker", "raw.bin:file_picker"}));
    EXPECT_TRUE(item(QStringLiteral("composerAttachCountBadge"))->isVisible());

    // A photo, its badge apart from the files'.
    pickers.photo = PickedAttachmentFile{.name = QStringLiteral("shot.png"),
                                         .path = writeFile(QStringLiteral("shot.png"), "png")};
    // release() emptied the hold, so this pick answers at once.
    view->click(item(QStringLiteral("composerPhotosButton")));
    ASSERT_TRUE(processEventsUntil([&] { return composer->photoCount() == 1; }));
    EXPECT_EQ(composer->fileCount(), 3);
    EXPECT_TRUE(item(QStringLiteral("composerPhotoCountBadge"))->isVisible());
    EXPECT_TRUE(toastText().isEmpty()) << qPrintable(toastText());
}

TEST_F(ComposerPanelView, CancelledPhotoPickCreatesNothingAndFocusComesBackAtEachReassert)
{
    ConversationEditorService& service = workspace->conversationEditorService();
    // The task has not been stored yet. A cancelled pick must leave it so, which is checked again
    // below.
    ASSERT_FALSE(service.context()->isPersisted);
    QQuickItem* elsewhere = item(QStringLiteral("elsewhere"));
    // No photo is scripted, so once released the chooser answers with an empty optional, as if
    // cancelled.
    pickers.hold();
    view->click(item(QStringLiteral("composerPhotosButton")));
    // The chooser takes the focus meanwhile.
    elsewhere->forceActiveFocus();
    pickers.release();
    // The focus first comes back without the fake clock moving; the three timed re-asserts are
    // still pending after that.
    ASSERT_TRUE(processEventsUntil([&] { return editor->hasActiveFocus(); }));
    advance(0);
    EXPECT_FALSE(service.context()->isPersisted);
    EXPECT_EQ(composer->pendingFocusReassertCount(), 3);
    // The steps are gaps, so the re-asserts fall 160, 320 and 640 ms after the chooser closed.
    // Each time the focus is moved away again, checked one millisecond early to be still away, and
    // checked on time to be back.
    for (const qint64 step : {160, 160, 320}) {
        elsewhere->forceActiveFocus();
        advance(step - 1);
        EXPECT_FALSE(editor->hasActiveFocus()) << step;
        advance(1);
        EXPECT_TRUE(editor->hasActiveFocus()) << step;
    }
    EXPECT_EQ(composer->pendingFocusReassertCount(), 0);

    // A second pick cancels the first one's re-asserts.
    view->click(item(QStringLiteral("composerPhotosButton")));
    advance(0);
    EXPECT_EQ(composer->pendingFocusReassertCount(), 3);
    view->click(item(QStringLiteral("composerPhotosButton")));
    advance(0);
    // Still 3 and not 6, so the first pick's re-asserts were dropped and did not pile up with the
    // new ones.
    EXPECT_EQ(composer->pendingFocusReassertCount(), 3);
    // One held pick and two immediate ones.
    EXPECT_EQ(pickers.opens, 3);
}

TEST_F(ComposerPanelView, ChooserFailuresAndAFileThatCannotBeCopiedSayWhy)
{
    const struct {
        ScriptedPickers::Failure failure;
        bool photo;
        const char* toast;
    } cases[] = {
        {ScriptedPickers::Failure::unavailable, false, "Could not open the system file picker."},
        {ScriptedPickers::Failure::unsupported, false, "Could not open the system file picker on this platform."},
        {ScriptedPickers::Failure::unavailable, true, "Could not open the system photo picker."},
        {ScriptedPickers::Failure::unsupported, true, "Could not open the system photo picker on this platform."},
    };
    // The commands are run on the controller directly, as a keyboard command would, so no button
    // click takes part in where the focus ends up.
    WorkspacePaneController* controller = state->pane()->controller();
    for (const auto& c : cases) {
        // Cleared for each case, so a toast left by the case before cannot satisfy the check.
        toasts.clear();
        pickers.failure = c.failure;
        // The picker's exception must end inside the controller as a toast, so awaiting the
        // command completes normally.
        await(c.photo ? controller->attachPhoto() : controller->attachFiles());
        EXPECT_EQ(toastText(), QString::fromUtf8(c.toast));
        EXPECT_EQ(toastTone(), int(AppToastTone::Error));
        // The keyboard command started in the composer gives it the keys back.
        EXPECT_TRUE(editor->hasActiveFocus());
    }
    pickers.failure = ScriptedPickers::Failure::none;
    // A path that no file was written to: the chooser succeeds and the failure comes later, when
    // the file is to be copied. That is why the messages differ from those above.
    const QString gone = files.filePath(QStringLiteral("gone.txt"));
    pickers.files = {{.name = QStringLiteral("gone.txt"), .path = gone}};
    await(controller->attachFiles());
    EXPECT_EQ(toastText(), QStringLiteral("Could not attach the selected files."));
    pickers.photo = PickedAttachmentFile{.name = QStringLiteral("gone.png"), .path = gone};
    await(controller->attachPhoto());
    EXPECT_EQ(toastText(), QStringLiteral("Could not attach the selected photo."));
    // Covers both failed copies, the file's and the photo's.
    EXPECT_TRUE(storedFiles().isEmpty());
}

TEST_F(ComposerPanelView, APickWithNoTaskLeftAttachesNothingAndSaysSo)
{
    pickers.files = {{.name = QStringLiteral("a.md"), .path = writeFile(QStringLiteral("a.md"), "a")}};
    pickers.hold();
    // The command starts running at once and stops at the held chooser, so the task can be
    // deselected while the pick is open.
    auto pick = state->pane()->controller()->attachFiles();
    await(workspace->conversationEditorService().resetSelectedConversationView());
    pickers.release();
    // The task object can only be moved, and awaiting it here lets the pick finish after its
    // release.
    await(std::move(pick));
    // With no task selected when the chooser answers, the readable file is not copied either, as
    // the empty folder below confirms.
    EXPECT_EQ(toastText(), QStringLiteral("Open a task to attach the selected files to."));
    EXPECT_TRUE(storedFiles().isEmpty());
}

TEST_F(ComposerPanelView, ADropOfUnreadableItemsAttachesNothingAndLeavesTheText)
{
    typeText(QStringLiteral("keep me"));
    advance(ConversationEditorService::autosaveDelayMs);
    const QPoint at = centerOf(item(QStringLiteral("composerPanelRoot")));

    const QString good = writeFile(QStringLiteral("good.txt"), "good");
    const QString locked = writeFile(QStringLiteral("locked.txt"), "locked");
    // Leaves the owner write permission alone, so the file exists but cannot be opened for
    // reading.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    QDir(files.path()).mkdir(QStringLiteral("folder"));
    // The first three hold one bad item each: a folder, a missing file and a web address. The last
    // two put a readable file first, to show that one bad item refuses the whole drop and that the
    // good file is not attached on its own.
    const QList<QList<QUrl>> drops = {
        {QUrl::fromLocalFile(files.filePath(QStringLiteral("folder")))},
        {QUrl::fromLocalFile(files.filePath(QStringLiteral("vanished.txt")))},
        {QUrl(QStringLiteral("https://example.com/picture.png"))},
        {QUrl::fromLocalFile(good), QUrl::fromLocalFile(files.filePath(QStringLiteral("folder")))},
        {QUrl::fromLocalFile(good), QUrl::fromLocalFile(locked)},
    };
    // An account with root's rights can read the file despite its permissions. The case with the
    // locked file would then be an ordinary drop of two readable files, so it is skipped.
    const bool rootReadsAnything = QFile(locked).open(QIODevice::ReadOnly);
    for (const QList<QUrl>& urls : drops) {
        if (rootReadsAnything && urls.last().toLocalFile() == locked) {
            continue;
        }
        toasts.clear();
        // Made new for each drop and kept on the stack until both of its events have been
        // delivered.
        QMimeData data;
        data.setUrls(urls);
        sendDrag(QEvent::DragEnter, at, &data);
        // The outline lights up while the drag hovers.
        EXPECT_TRUE(composer->dropHovered());
        if (const QByteArray out = qgetenv("CORVANE_SCREENSHOT_DIR"); !out.isEmpty() && urls.size() > 1) {
            // The colour change runs in real time and not on the fake clock, so advance() would
            // not bring it to its end.
            QTest::qWait(200);  // the outline's colour change
            view->grab().save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("composer-drop-hover.png")));
        }
        sendDrag(QEvent::Drop, at, &data);
        advance(0);
        EXPECT_EQ(toastText(), QStringLiteral("Could not attach the dropped files.")) << qPrintable(urls.first().toString());
        EXPECT_FALSE(composer->dropHovered());
    }
    // Checked once after all the drops, so a file or record left by any of them would show here.
    EXPECT_EQ(attachments().size(), 0u);
    EXPECT_TRUE(storedFiles().isEmpty());
    EXPECT_EQ(text()->text(), QStringLiteral("keep me"));

    // A readable drop attaches, counted while it runs.
    toasts.clear();
    QMimeData data;
    // The same good.txt that was refused together with a bad item is accepted alone.
    data.setUrls({QUrl::fromLocalFile(good)});
    sendDrag(QEvent::DragEnter, at, &data);
    sendDrag(QEvent::Drop, at, &data);
    ASSERT_TRUE(processEventsUntil([&] { return composer->fileCount() == 1; }));
    EXPECT_TRUE(toastText().isEmpty());
    // The source type tells a dropped file from one chosen in the file picker, which is stored as
    // "file_picker".
    EXPECT_EQ(attachments().front().sourceType, QStringLiteral("drag_drop"));
}

TEST_F(ComposerPanelView, ClosingWhileAChooserIsOpenAttachesNothingAndTheCountReturnsToZero)
{
    typeText(QStringLiteral("closing"));
    advance(ConversationEditorService::autosaveDelayMs);
    // Kept as a copy, because the checks at the end need the id after the screen is gone.
    const QString dialog = workspace->conversationEditorService().context()->dialogId;
    // Belongs to the workspace and not to the screen, so the reference stays valid when view and
    // state are destroyed below.
    AttachmentImportActivity& activity = workspace->attachmentImportActivity();
    pickers.files = {{.name = QStringLiteral("late.md"), .path = writeFile(QStringLiteral("late.md"), "late")}};
    pickers.hold();
    view->click(item(QStringLiteral("composerAttachButton")));
    // The import is counted as soon as the chooser opens, before it has given any answer.
    EXPECT_EQ(activity.pendingImportCountForDialog(dialog), 1);
    // The window goes, then the screen.
    view.reset();
    // The pick is still waiting on the held chooser at this point, so the screen state disappears
    // while the command is unfinished.
    state.reset();
    pickers.release();
    // The chooser now answers with a readable file although the screen is gone. The count must
    // still come down, or the task would appear to be importing for as long as the workspace
    // lives.
    ASSERT_TRUE(processEventsUntil([&] { return activity.pendingImportCountForDialog(dialog) == 0; }));
    advance(0);
    // Asks the repository with the saved id, so the check uses nothing that belonged to the closed
    // screen.
    EXPECT_TRUE(await(workspace->attachmentRepository().listAttachments(dialog)).empty());
    EXPECT_TRUE(storedFiles().isEmpty());
}
