// The account deletion clicked through in the real workspace screen,
// offscreen, signed in against the test peer: the drawer's row, the intro
// and the final dialogs, then the request, the sign-out and the toast.
#include "presentation/widgets/app_toast_controller.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtTest/QTest>

#include <algorithm>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Clicks an account deletion through the loaded workspace screen, with key presses and mouse
// clicks instead of calls on the drawer. The test signs in and starts the screen before loading
// the view, which is handed the state pointer at that moment. Each click first waits for its item
// to be shown, so one step paces the next, and the result is read from the toast, the peer's
// account, the session and the view's warnings.
const QString kEmail = QStringLiteral("ada@example.com");

class AccountDeletionView : public CloudWorkspaceScreenTest {
protected:
    void TearDown() override
    {
        // The view works on the fixture's state, theme and toasts, so it goes first. Member
        // destruction would come too late, as it runs after the base TearDown.
        view.reset();
        CloudWorkspaceScreenTest::TearDown();
    }
    bool shows(const QString& name)
    {
        // An item already given to deleteLater can still be found by name; delivering the pending
        // deletions keeps a closed dialog from counting as shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem* item = view->find(name);
        return item && item->isVisible() && item->width() > 0;
    }
    // Waits for the item, brings it into the drawer's view when it lies there, and clicks it.
    void click(const QString& name)
    {
        ASSERT_TRUE(processEventsUntil([&] { return shows(name); })) << qPrintable(name);
        QQuickItem* target = view->require(name);
        QQuickItem* content = view->find(QStringLiteral("drawerContent"));
        if (content && content->isAncestorOf(target)) {
            const double top = target->mapToItem(content->childItems().first(), QPointF(0, 0)).y();
            const double contentHeight = content->property("contentHeight").toDouble();
            // Leaves 40 pixels above the row, within the scroll range: in 1200 of content and a
            // height of 800, a row at 900 asks for 860 and gets 400, a row at 20 gets 0. The inner
            // max keeps the upper bound from dropping below the lower one when the content is
            // shorter than the drawer.
            content->setProperty("contentY",
                                 std::clamp(top - 40, 0.0, std::max(0.0, contentHeight - content->height())));
        }
        view->grab();
        view->click(target);
    }

    std::unique_ptr<LoadedView> view;
};

TEST_F(AccountDeletionView, TheTwoDialogsLeadToTheRequestAndTheSignOut)
{
    signIn(kEmail);
    startScreen();
    view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                            {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                             {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                             {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                            QSize(1200, 800));
    ASSERT_TRUE(view);
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("sidebarNewTask")); }));

    QTest::keyClick(&view->window(), Qt::Key_U, Qt::ControlModifier);
    click(QStringLiteral("drawerSectionSeparator-legalSettings"));
    click(QStringLiteral("drawerRequestAccountDeletionTile"));
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("accountDeletionIntroDialog")); }));
    EXPECT_FALSE(state->drawer()->isOpen());
    click(QStringLiteral("accountDeletionIntroDialogContinue"));
    click(QStringLiteral("accountDeletionFinalDialogConfirm"));

    ASSERT_TRUE(processEventsUntil([&] { return toasts.hasToast(); }));
    EXPECT_EQ(toasts.message(),
              QStringLiteral("Account deletion requested. Sync access is disabled while the request is pending."));
    EXPECT_EQ(peer.account(kEmail)->deletionRequestIds.size(), 1u);
    EXPECT_FALSE(session().hasRuntimeSession());
    EXPECT_FALSE(shows(QStringLiteral("accountDeletionFinalDialog")));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

}  // namespace
