// The account-history banner in the real workspace screen, offscreen, over a
// library bound to one account while another signs in against the test
// peer: it shows with the library's state, and "Review options" opens the
// account page with the binding's review sheet over it.
#include "application/sync_orchestration/library_access_controller.h"
#include "infrastructure/network/sync_access_token_provider.h"
#include "presentation/screens/account/sync_account_screen_state.h"
#include "support/screenshots.h"
#include "support/view_test_helpers.h"

#include <QtTest/QSignalSpy>
#include "support/workspace_screen_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

const QString kAda = QStringLiteral("ada@example.com");
const QString kBob = QStringLiteral("bob@example.com");

class AccountHistoryBannerView : public CloudWorkspaceScreenTest {
protected:
    void TearDown() override
    {
        view.reset();
        CloudWorkspaceScreenTest::TearDown();
    }
    bool shows(const QString& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem* item = view->find(name);
        return item && item->isVisible() && item->width() > 0;
    }
    QString text(const QString& name) { return view->require(name)->property("text").toString(); }
    LibraryAccessStatus access() { return storage->libraryAccessController().state().status; }

    std::unique_ptr<LoadedView> view;
};

TEST_F(AccountHistoryBannerView, AnotherAccountsLibraryOffersTheReviewOfItsBinding)
{
    // Ada signs in and her first sync token binds the library to her: no banner.
    signIn(kAda);
    ASSERT_TRUE(await(storage->syncAccessTokenProvider().getAccessToken()));
    ASSERT_TRUE(processEventsUntil([&] { return access() == LibraryAccessStatus::boundAvailable; }));
    startScreen();
    view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                            {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                             {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                             {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                            QSize(1200, 800));
    ASSERT_TRUE(view);
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("sidebarNewTask")); }));
    EXPECT_FALSE(shows(QStringLiteral("accountHistorySyncBanner")));

    // Bob signs in on Ada's library: the banner appears while the workspace stays.
    signIn(kBob);
    ASSERT_TRUE(processEventsUntil([&] { return access() == LibraryAccessStatus::blockedAccountMismatch; }));
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("accountHistoryReviewOptionsButton")); }));
    EXPECT_TRUE(shows(QStringLiteral("accountHistorySyncBanner")));
    EXPECT_EQ(text(QStringLiteral("accountHistoryReviewOptionsButton")), QStringLiteral("Review options"));
    EXPECT_EQ(text(QStringLiteral("syncBannerText")),
              QStringLiteral("Sync is paused because this library's account history needs review."));
    EXPECT_TRUE(shows(QStringLiteral("sidebarNewTask")));
    // A card at the top centre, as wide as the window allows up to 680.
    QQuickItem* card = view->require(QStringLiteral("accountHistorySyncBanner"));
    for (const auto& [windowWidth, cardWidth] : {std::pair{1200, 680.0}, std::pair{500, 476.0}}) {
        view->window().resize(windowWidth, 800);
        ASSERT_TRUE(processEventsUntil([&] { return card->width() == cardWidth; })) << windowWidth << ": " << card->width();
        EXPECT_EQ(card->mapToScene({0, 0}), QPointF((windowWidth - cardWidth) / 2, 10));
    }
    view->window().resize(1200, 800);
    settle();
    keepScreenshot(view->grab(), QStringLiteral("banner-account-history.png"));

    // Opened to review the binding of a mismatched library, the page asks for
    // the binding's review by itself.
    QSignalSpy reviewRequested(state->syncAccount(), &SyncAccountScreenState::libraryBindingReviewRequested);
    view->click(view->require(QStringLiteral("accountHistoryReviewOptionsButton")));
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("syncAccountScreen")); }));
    ASSERT_TRUE(processEventsUntil([&] { return reviewRequested.count() == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("syncAccountResolutionContinueButton")); }));
    EXPECT_TRUE(text(QStringLiteral("syncAccountResolutionFacts")).contains(QStringLiteral("account mismatch")));
    view->click(view->require(QStringLiteral("syncAccountResolutionContinueButton")));
    ASSERT_TRUE(processEventsUntil([&] { return !shows(QStringLiteral("syncAccountResolutionContinueButton")); }));
    EXPECT_TRUE(shows(QStringLiteral("syncAccountScreen")));
    EXPECT_EQ(access(), LibraryAccessStatus::blockedAccountMismatch);
    state->syncAccount()->close();
    ASSERT_TRUE(processEventsUntil([&] { return !shows(QStringLiteral("syncAccountScreen")); }));

    // Ada back: the library is hers again and the banner goes.
    signIn(kAda);
    ASSERT_TRUE(processEventsUntil([&] { return !shows(QStringLiteral("accountHistorySyncBanner")); }));
    EXPECT_EQ(access(), LibraryAccessStatus::boundAvailable);
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

}  // namespace
