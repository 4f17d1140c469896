// The pane as a person sees it, offscreen through the real shell: the empty
// states' texts, the header of a task with a blank title and its tooltips,
// the rows the timeline builds, the reading position surviving a project
// switch, a reload of the library while a task is shown, and no card made in
// the background thrown away half made.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "infrastructure/preferences/preferences_store.h"
#include "application/services/conversation_editor_service.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/screens/pane/dialog_timeline_model.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "application/services/workspace_quick_search_service.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_quick_search_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlProperty>
#include <QtQml/qqml.h>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::LoadedView;
using corvane::testing::processEventsUntil;
using corvane::testing::visibleTextsIn;

namespace {

// Records, while it lives, the messages Qt gives when a view made in the
// background is thrown away before it was finished (its work lost).
class IncubationLosses {
public:
    IncubationLosses() : previous_(qInstallMessageHandler(&IncubationLosses::handle)) { active_ = this; }
    ~IncubationLosses()
    {
        qInstallMessageHandler(previous_);
        active_ = nullptr;
    }
    QStringList messages() const { return messages_; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (active_ != nullptr && (message.contains(QLatin1String("destroyed during incubation")) ||
                                   message.contains(QLatin1String("Cannot create delegate")))) {
            active_->messages_.append(message);
        }
        if (active_ != nullptr && active_->previous_ != nullptr) {
            active_->previous_(type, context, message);
        }
    }
    static inline IncubationLosses* active_ = nullptr;
    QtMessageHandler previous_;
    QStringList messages_;
};

class PaneView : public ::testing::Test {
protected:
    void SetUp() override
    {
        start();
    }
    void start()
    {
        auto started = corvane::testing::startApp(app, dir.filePath(QStringLiteral("library")),
                                                  dir.filePath(QStringLiteral("support")));
        shell = std::move(started.shell);
        view = std::move(started.view);
        ASSERT_TRUE(processEventsUntil(
            [&] { return app.preferences().contains(QStringLiteral("workspace.viewState.default")); }));
        state = shell->workspaceScope()->screenState();
    }
    void TearDown() override
    {
        // Background work still queued runs (and would report a loss) first.
        QTest::qWait(50);
        EXPECT_TRUE(losses.messages().isEmpty()) << qPrintable(losses.messages().join(u'\n'));
        view.reset();
        shell.reset();
    }
    QQuickItem* live(const QString& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->find(name);
    }
    bool shows(const QString& name)
    {
        return processEventsUntil([&] {
            QQuickItem* item = live(name);
            return item && item->isVisible();
        });
    }
    ConversationEditorService& editor() { return shell->workspaceScope()->conversationEditorService(); }
    // What the pane's state and its timeline view hold, for a failure's message.
    std::string timelineDescription()
    {
        WorkspacePaneState* pane = shell->workspaceScope()->screenState()->pane();
        QString out = QStringLiteral("rows %1, window rows %2, state offset %3")
                          .arg(pane->timeline()->rowCount())
                          .arg(pane->timelineWindow()->rowCount())
                          .arg(pane->timelineOffset());
        if (QQuickItem* flick = live(QStringLiteral("workspaceDialogTimelineLazy"))) {
            out += QStringLiteral("; view contentY %1, height %2, contentHeight %3, visible %4")
                       .arg(flick->property("contentY").toDouble())
                       .arg(flick->height())
                       .arg(flick->property("contentHeight").toDouble())
                       .arg(flick->isVisible());
        } else {
            out += QStringLiteral("; no timeline view");
        }
        return out.toStdString();
    }
    QString newTaskWithPrompts(int count)
    {
        await(editor().createConversation(3));
        const QString task = *editor().selectedConversationId();
        for (int i = 0; i < count; ++i) {
            DialogsCompanion row = DialogsCompanion::insert(QStringLiteral("%1-%2").arg(task.left(8)).arg(i), task,
                                                            1000 + i, 1000 + i);
            row.draftText = QString(900, u'w');
            row.sortOrder = qint64{i};
            await(shell->workspaceScope()->dialogRepository().upsert(row));
        }
        return task;
    }

    IncubationLosses losses;
    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<CorvaneAppShell> shell;
    std::unique_ptr<LoadedView> view;
    WorkspaceScreenState* state = nullptr;
};

}  // namespace

TEST_F(PaneView, EmptyStatesHeaderAndTooltipsReadAsWritten)
{
    ASSERT_TRUE(shows(QStringLiteral("workspaceNoSelectionState")));
    auto sorted = [](QStringList texts) {
        texts.sort();
        return texts;
    };
    EXPECT_EQ(sorted(visibleTextsIn(live(QStringLiteral("workspaceNoSelectionState")))),
              sorted({QString(QChar(0x2637)), "Workspace", "Select a task",
                      "Choose a task from the sidebar or create a new one to start drafting", "Main view shortcuts",
                      "Ctrl", "Ctrl"}));

    // A new task with a blank title: "Untitled task" and the empty task's state, without the hint row.
    view->click(view->require(QStringLiteral("sidebarNewTask")));
    ASSERT_TRUE(corvane::testing::confirmNewTaskDialog(*view));
    ASSERT_TRUE(shows(QStringLiteral("workspaceEmptyConversationState")));
    await(shell->workspaceScope()->conversationRepository().renameConversation(*editor().selectedConversationId(),
                                                                              QStringLiteral("   ")));
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* title = live(QStringLiteral("workspacePaneTitle"));
        return title && title->property("text").toString() == QStringLiteral("Untitled task");
    }));
    EXPECT_EQ(sorted(visibleTextsIn(live(QStringLiteral("workspaceEmptyConversationState")))),
              sorted({QString(QChar(0x270e)), "No prompts yet", "A clear space for your next prompt",
                      "Sketch an idea, frame a task, or begin a new line of thinking whenever you are ready."}));
    EXPECT_FALSE(live(QStringLiteral("workspacePaneBackButton"))->isVisible());

    // The header's buttons carry their tooltips.
    for (const auto& [button, tip] : {std::pair{"workspacePaneRenameButton", "Rename"},
                                      std::pair{"workspacePaneNewPromptButton", "New prompt"}}) {
        QQuickItem* item = live(QString::fromLatin1(button));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(QQmlProperty(item, QStringLiteral("ToolTip.text"), qmlContext(item)).read().toString(),
                  QString::fromLatin1(tip));
    }

    // Clicking "New prompt" opens a draft and gives the composer the keys.
    view->click(live(QStringLiteral("workspacePaneNewPromptButton")));
    QQuickItem* composer = view->require(QStringLiteral("composerInput"));
    EXPECT_TRUE(processEventsUntil([&] { return composer->hasActiveFocus(); }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
}

TEST_F(PaneView, TheTimelineBuildsOnlyRowsInViewAndItsOffsetSurvivesAProjectSwitch)
{
    const QString task = newTaskWithPrompts(60);
    WorkspacePaneState* pane = state->pane();
    ASSERT_TRUE(processEventsUntil([&] { return pane->timeline()->rowCount() == 60; }));
    ASSERT_TRUE(shows(QStringLiteral("workspaceDialogTimelineLazy")));
    QQuickItem* timeline = live(QStringLiteral("workspaceDialogTimelineLazy"));
    // The length comes from the totals; only a few cards exist.
    EXPECT_DOUBLE_EQ(timeline->property("contentHeight").toDouble(), pane->timeline()->totalExtent() + 24);
    EXPECT_LT(pane->timelineWindow()->rowCount(), 20);
    EXPECT_NE(live(QStringLiteral("dialog-card-host-") + task.left(8) + QStringLiteral("-0")), nullptr);
    EXPECT_EQ(live(QStringLiteral("dialog-card-host-") + task.left(8) + QStringLiteral("-59")), nullptr);

    // The reading position far down.
    timeline->setProperty("contentY", 4321.0);
    ASSERT_TRUE(processEventsUntil([&] { return pane->timelineOffset() == 4321.0; }));
    const double offset = pane->timelineOffset();
    EXPECT_EQ(live(QStringLiteral("dialog-card-host-") + task.left(8) + QStringLiteral("-0")), nullptr);

    // Another project and back: the switcher stores and restores the pane.
    // (A project that exists: a filter naming a missing one falls back.)
    const QString other = await(shell->workspaceScope()->projectRepository().createProject(QStringLiteral("Other")));
    const std::optional<QString> project = editor().projectFilterId();
    state->navigation()->selectProject(other);
    ASSERT_TRUE(processEventsUntil([&] { return editor().projectFilterId() == other; }));
    state->navigation()->selectProject(project.value_or(QString()));
    ASSERT_TRUE(processEventsUntil([&] { return editor().projectFilterId() == project; }));
    ASSERT_TRUE(processEventsUntil([&] {
        return editor().selectedConversationId() == task && std::abs(pane->timelineOffset() - offset) < 1;
    })) << pane->timelineOffset() << " vs " << offset;

}

TEST_F(PaneView, CardsBuiltAheadOfTheViewportAreMadeBetweenFramesAndFinishedWhenTheyScrollIn)
{
    const QString task = newTaskWithPrompts(60);
    WorkspacePaneState* pane = state->pane();
    ASSERT_TRUE(processEventsUntil([&] { return pane->timeline()->rowCount() == 60; }));
    ASSERT_TRUE(shows(QStringLiteral("workspaceDialogTimelineLazy")));
    QQuickItem* timeline = live(QStringLiteral("workspaceDialogTimelineLazy"));
    const auto entry = [&](int row) { return live(QStringLiteral("dialog-entry-") + pane->timelineWindow()->rows()[size_t(row)].key); };
    const auto meetsViewport = [&](QQuickItem* item) {
        const QRectF box = item->mapRectToItem(timeline, QRectF(0, 0, item->width(), item->height()));
        return box.bottom() >= 0 && box.top() <= timeline->height();
    };
    const auto allBuilt = [&] {
        for (int row = 0; row < pane->timelineWindow()->rowCount(); ++row) {
            QQuickItem* item = entry(row);
            if (!item || !item->property("built").toBool()) return false;
        }
        return true;
    };
    ASSERT_TRUE(processEventsUntil(allBuilt));

    // A jump: the entries on screen have their cards at once, those in the
    // buffer around it only after the event loop has run.
    timeline->setProperty("contentY", 5000.0);
    int waiting = 0;
    for (int row = 0; row < pane->timelineWindow()->rowCount(); ++row) {
        QQuickItem* item = entry(row);
        ASSERT_NE(item, nullptr);
        if (meetsViewport(item)) {
            EXPECT_TRUE(item->property("built").toBool()) << row;
        } else {
            waiting += item->property("built").toBool() ? 0 : 1;
        }
    }
    EXPECT_GT(waiting, 0);
    EXPECT_TRUE(processEventsUntil(allBuilt));

    // A card still being made when it scrolls in is finished in that step.
    timeline->setProperty("contentY", 9000.0);
    QQuickItem* below = nullptr;
    for (int row = 0; row < pane->timelineWindow()->rowCount() && !below; ++row) {
        QQuickItem* item = entry(row);
        if (!meetsViewport(item) && item->mapToItem(timeline, QPointF()).y() > 0 && !item->property("built").toBool()) {
            below = item;
        }
    }
    ASSERT_NE(below, nullptr);
    timeline->setProperty("contentY", 9000.0 + below->mapToItem(timeline, QPointF()).y() - timeline->height() + 40);
    EXPECT_TRUE(meetsViewport(below));
    EXPECT_TRUE(below->property("built").toBool());
    const QString key = below->property("key").toString();
    QQuickItem* host = live(QStringLiteral("dialog-card-host-") + key);
    ASSERT_NE(host, nullptr);
    EXPECT_DOUBLE_EQ(host->height(), below->height());
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
}

TEST_F(PaneView, AQuickSearchMatchDeepInALongPromptIsScrolledOnScreen)
{
    const QString task = newTaskWithPrompts(60);
    // Prompt 40 holds both matches: on its first line and 150 lines down.
    QStringList lines{QStringLiteral("a needle on top")};
    for (int i = 0; i < 150; ++i) {
        lines << QStringLiteral("line %1 of the long prompt").arg(i);
    }
    lines << QStringLiteral("the needle is here");
    const QString id = task.left(8) + QStringLiteral("-40");
    DialogsCompanion row = DialogsCompanion::insert(id, task, 1040, 1040);
    const QString text = lines.join(u'\n');
    row.draftText = text;
    row.sortOrder = qint64{40};
    await(shell->workspaceScope()->dialogRepository().upsert(row));
    WorkspacePaneState* pane = state->pane();
    ASSERT_TRUE(shows(QStringLiteral("workspaceDialogTimelineLazy")));

    WorkspaceQuickSearchService& quick = state->quickSearch()->service();
    quick.open();
    // The pane hands its scope over after a frame, and a visible search keeps
    // its matches while the same task's scope changes: type the query anew
    // until the scope with the long prompt has arrived.
    ASSERT_TRUE(processEventsUntil([&] {
        quick.queryController()->setText(QString());
        quick.queryController()->setText(QStringLiteral("needle"));
        return quick.matches().size() == 2;
    }));
    // The first active match after opening stays where it is; the next one is revealed.
    quick.nextMatch();

    // The card comes into view, then the timeline moves on until the match
    // itself shows with room around it.
    auto matchOnScreen = [&] {
        QQuickItem* timeline = live(QStringLiteral("workspaceDialogTimelineLazy"));
        QQuickItem* card = live(QStringLiteral("dialog-card-") + id);
        if (!timeline || !card) return false;
        const int start = int(text.lastIndexOf(QStringLiteral("needle")));
        QVariant rect;
        QMetaObject::invokeMethod(card, "rectForSourceRange", Q_RETURN_ARG(QVariant, rect), Q_ARG(QVariant, start),
                                  Q_ARG(QVariant, start + 6));
        const QRectF local = rect.toRectF();
        if (local.isEmpty()) return false;
        const QRectF inTimeline = card->mapRectToItem(timeline, local);
        return inTimeline.top() >= 16 - 0.5 && inTimeline.bottom() <= timeline->height() - 16 + 0.5;
    };
    EXPECT_TRUE(processEventsUntil(matchOnScreen)) << pane->timelineOffset();
    // Through the lazy timeline: the first cards were never built.
    EXPECT_EQ(live(QStringLiteral("dialog-card-host-") + task.left(8) + QStringLiteral("-0")), nullptr);
}

TEST_F(PaneView, AReloadWhileATaskIsShownBuildsThePaneAgainAndKeepsWhatWasTyped)
{
    const QString task = newTaskWithPrompts(40);
    ASSERT_TRUE(processEventsUntil([&] { return state->pane()->timeline()->rowCount() == 40; }));
    ASSERT_TRUE(shows(QStringLiteral("workspaceDialogTimelineLazy")));
    live(QStringLiteral("workspaceDialogTimelineLazy"))->setProperty("contentY", 1500.0);
    ASSERT_TRUE(processEventsUntil([&] { return state->pane()->timelineOffset() == 1500.0; }));
    // Text typed into the composer, its autosave still waiting.
    view->click(view->require(QStringLiteral("composerInput")));
    view->type(view->require(QStringLiteral("composerInput")), QStringLiteral("typed before the reload"));

    // The reload an import makes, with the cards and the composer on screen.
    QPointer<WorkspaceScope> before = shell->workspaceScope();
    shell->reloadCallback()();
    ASSERT_TRUE(processEventsUntil([&] {
        return before.isNull() && shell->workspaceScope() && shell->page() == QStringLiteral("workspace")
               && live(QStringLiteral("sidebarNewTask"));
    }));
    state = shell->workspaceScope()->screenState();
    bool kept = false;
    for (const Dialog& d : await(shell->workspaceScope()->dialogRepository().listVisibleDialogsForConversation(task))) {
        kept = kept || d.draftText.contains(QStringLiteral("typed before the reload"));
    }
    EXPECT_TRUE(kept);

    // The new workspace's pane shows the task from the reopened library (its
    // start-up restore may still change the selection: select until it holds).
    ASSERT_TRUE(processEventsUntil([&] {
        if (editor().selectedConversationId() != task) {
            state->navigation()->selectTask(task);
        }
        return state->pane()->timeline()->rowCount() >= 40;
    }));
    // Its cards come with the next frames, around wherever the restored
    // scroll position puts the view (a late restore may still move the
    // selection: it is put back, as above).
    EXPECT_TRUE(processEventsUntil([&] {
        if (editor().selectedConversationId() != task) {
            state->navigation()->selectTask(task);
            return false;
        }
        for (int i = 0; i < 40; ++i) {
            QQuickItem* card = live(QStringLiteral("dialog-card-host-") + task.left(8) + QLatin1Char('-') + QString::number(i));
            if (card && card->isVisible()) {
                return true;
            }
        }
        return false;
    }, 20000)) << "no card after the reload: " << timelineDescription() << "; selected "
                << editor().selectedConversationId().value_or(QStringLiteral("none")).toStdString() << ", task "
                << task.toStdString();
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
}
