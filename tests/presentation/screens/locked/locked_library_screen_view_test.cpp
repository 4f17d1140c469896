// The locked library through the real application shell, offscreen: a
// library bound to an account while nobody is signed in shows the locked
// screen instead of its content; discarding it (after the question) empties
// it and opens the workspace, cancelling changes nothing.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/storage_scope.h"
#include "core/utils/id_generator.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/sync/library_sync_binding_repository.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "presentation/screens/account/sync_account_screen_state.h"
#include "presentation/screens/locked/locked_library_screen_state.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/app_toast_controller.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/in_memory_secure_value_store.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::processEventsUntil;

namespace {

// Each test prepares a library on disk, then starts the app on the same folders. Preparation and
// app never have the library open together, so the app finds it as an earlier run would have left
// it.
class LockedLibraryScreenView : public ::testing::Test {
protected:
    // The view goes before the shell it shows. The toast controller is one instance for the whole
    // process, so it is cleared to keep a message from reaching the next test.
    void TearDown() override
    {
        started.view.reset();
        started.shell.reset();
        AppToastController::instance().clear();
    }

    QString libraryFolder() const { return dir.filePath(QStringLiteral("library")); }
    QString supportFolder() const { return dir.filePath(QStringLiteral("support")); }

    // A library with one project of its own, bound to an account (with or
    // without a stored address), closed again before the app starts.
    void prepareBoundLibrary(std::optional<QString> email, QString accountId = QStringLiteral("acct-ada"))
    {
        const AppStorageLayout layout = await(loadConfiguredAppStorageLayout(libraryFolder(), supportFolder()));
        // Local to this function: the scope is closed on return, before start opens the same
        // library.
        StorageScope storage(app, layout, 0);
        ProjectRepository projects(storage.database(), app.idGenerator());
        await(projects.createProject(QStringLiteral("Kept work")));
        // The default account id is enough while nobody signs in. The log-in test passes the id
        // the peer gave its account, so that the session and the binding name the same one.
        await(storage.librarySyncBindingRepository().upsertBinding(
            {.accountId = std::move(accountId), .boundAt = 1, .userEmail = std::move(email)}));
    }
    void start(std::optional<SyncEndpointSettings> endpoints = std::nullopt)
    {
        started = corvane::testing::startApp(app, libraryFolder(), supportFolder(), std::move(endpoints));
    }
    bool shows(const QString& key)
    {
        // The item is looked up again on every round, as it may not exist yet or may belong to a
        // screen since replaced. False comes only after the wait has run out, so absence is better
        // checked with find.
        return processEventsUntil([&] {
            QQuickItem* item = started.view->find(key);
            return item && item->isVisible();
        });
    }
    void click(const QString& key)
    {
        // A failure here ends only this helper; the calling test goes on.
        ASSERT_TRUE(shows(key)) << key.toStdString();
        started.view->click(started.view->find(key));
    }
    std::vector<QString> projectNames()
    {
        // Takes the storage scope from the shell at each call, so after a discard the names come
        // from the library open then and not from the old one.
        ProjectRepository projects(started.shell->storageScope()->database(), app.idGenerator());
        std::vector<QString> names;
        for (const Project& project : await(projects.listProjects())) {
            names.push_back(project.name);
        }
        return names;
    }

    // The folder is declared first and so removed last, after the app and anything started from
    // it.
    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    corvane::testing::StartedApp started;
};

}  // namespace

TEST_F(LockedLibraryScreenView, ABoundLibraryWithoutASessionIsLockedAndNamesItsAccount)
{
    prepareBoundLibrary(QStringLiteral("ada@example.com"));
    start();
    ASSERT_TRUE(shows(QStringLiteral("libraryAccessLockedScreen")));
    EXPECT_EQ(started.shell->page(), QStringLiteral("locked"));
    // Looked up with find, since the workspace is expected to be missing.
    EXPECT_EQ(started.view->find(QStringLiteral("workspaceScreen")), nullptr);
    const QStringList texts = corvane::testing::visibleTextsIn(started.view->require(QStringLiteral("libraryAccessLockedScreen")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Library account: ad***@e***.com"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Log in with the account used for this library.")));
    // The project's name must not show through while the library is locked.
    EXPECT_FALSE(texts.contains(QStringLiteral("Kept work")));
    EXPECT_TRUE(shows(QStringLiteral("libraryAccessFacts")));
    EXPECT_TRUE(shows(QStringLiteral("libraryAccessSignInButton")));
    EXPECT_TRUE(shows(QStringLiteral("libraryAccessResetLocalLibraryButton")));
}

TEST_F(LockedLibraryScreenView, WithoutAStoredAddressTheFactsBoxIsLeftOut)
{
    prepareBoundLibrary(std::nullopt);
    start();
    // Waits for a button of the same screen first; otherwise the box could be missing merely
    // because nothing has been shown yet.
    ASSERT_TRUE(shows(QStringLiteral("libraryAccessSignInButton")));
    QQuickItem* facts = started.view->find(QStringLiteral("libraryAccessFacts"));
    EXPECT_TRUE(facts == nullptr || !facts->isVisible());
}

TEST_F(LockedLibraryScreenView, CancellingTheDiscardChangesNothingAndConfirmingOpensAnEmptyWorkspace)
{
    prepareBoundLibrary(QStringLiteral("ada@example.com"));
    start();
    LockedLibraryScreenState* locked = nullptr;
    // The shell gives null when there is no locked screen, as it does again once the workspace
    // opens, so this pointer is used only up to that point.
    ASSERT_TRUE(processEventsUntil([&] { return (locked = started.shell->lockedScreen()) != nullptr; }));

    click(QStringLiteral("libraryAccessResetLocalLibraryButton"));
    ASSERT_TRUE(shows(QStringLiteral("libraryAccessResetLocalLibraryDialog")));
    EXPECT_EQ(started.view->require(QStringLiteral("workspaceDialogTitle"))->property("text").toString(),
              QStringLiteral("Discard local library?"));
    EXPECT_EQ(started.view->require(QStringLiteral("workspaceDialogMessage"))->property("text").toString(),
              QStringLiteral("This removes the local library from this device and starts the app from scratch.\n"
                             "You can then sign in to load your account data, or continue with an empty workspace."));
    // An open question does not count as busy; only the confirmed discard does.
    EXPECT_FALSE(locked->busy());
    click(QStringLiteral("libraryAccessResetLocalLibraryDialogCancel"));
    ASSERT_TRUE(processEventsUntil([&] { return locked->dialogs()->dialog() == nullptr; }));
    EXPECT_FALSE(locked->busy());
    EXPECT_EQ(started.shell->page(), QStringLiteral("locked"));
    // "Kept work" and the "[No project]" entry, which is listed as a project too: both are still
    // there.
    EXPECT_EQ(projectNames().size(), 2u);

    // While the discard runs, neither action can start again.
    QQuickItem* signIn = started.view->require(QStringLiteral("libraryAccessSignInButton"));
    QQuickItem* reset = started.view->require(QStringLiteral("libraryAccessResetLocalLibraryButton"));
    bool sawResetting = false;
    bool buttonsDisabled = false;
    bool secondQuestion = false;
    // Connected after the cancelled round, so it sees only the confirmed discard. The check has to
    // run inside the signal, because the resetting state is over by the time the workspace shows.
    // With the screen as context object, the connection ends when the screen does.
    QObject::connect(locked, &LockedLibraryScreenState::busyChanged, locked, [&] {
        // The signal also comes for changes outside the reset, which are passed over.
        if (!locked->resetting()) {
            return;
        }
        sawResetting = true;
        buttonsDisabled = !signIn->isEnabled() && !reset->isEnabled();
        // Called directly, past the disabled buttons, so the state itself has to refuse them. A
        // second discard that got through would open its question again, which the dialog check
        // below would see.
        locked->discard();
        locked->signIn();
        secondQuestion = locked->dialogs()->dialog() != nullptr;
    });
    click(QStringLiteral("libraryAccessResetLocalLibraryButton"));
    click(QStringLiteral("libraryAccessConfirmResetLocalLibraryButton"));

    ASSERT_TRUE(shows(QStringLiteral("workspaceScreen")));
    EXPECT_TRUE(sawResetting);
    EXPECT_TRUE(buttonsDisabled);
    EXPECT_FALSE(secondQuestion);
    EXPECT_EQ(started.shell->page(), QStringLiteral("workspace"));
    EXPECT_EQ(started.shell->lockedScreen(), nullptr);
    // Only the built-in entry is left: "Kept work" is gone, and so is the binding, without which
    // the library is no longer locked.
    EXPECT_EQ(projectNames(), std::vector<QString>{QStringLiteral("[No project]")});
    EXPECT_FALSE(await(started.shell->storageScope()->librarySyncBindingRepository().readBinding()).has_value());
    // The toast follows once the discard's last step (the access recheck) has ended.
    EXPECT_TRUE(processEventsUntil([] {
        return AppToastController::instance().message() == QStringLiteral("Discarded the local library from this device.");
    }));
    EXPECT_EQ(AppToastController::instance().tone(), AppToastTone::Success);
}

TEST_F(LockedLibraryScreenView, LogInOpensTheScreensAccountPageAndTheLibrarysAccountOpensTheLibrary)
{
    corvane::testing::CloudPeer peer;
    peer.start();
    const QString email = QStringLiteral("ada@example.com");
    const QString password = QStringLiteral("analytical engine 1843");
    // The account has to exist before its id is read for the binding below.
    peer.addVerifiedAccount(email, password);
    corvane::testing::InMemorySecureValueStore secrets;
    // Set before the app starts, so the log-in uses this in-memory store.
    app.setSecureValueStore(secrets);
    prepareBoundLibrary(email, peer.account(email)->accountId);
    start(peer.endpointSettings());
    ASSERT_TRUE(shows(QStringLiteral("libraryAccessResetLocalLibraryButton")));
    // Until the card's column has laid its buttons out they share one place,
    // and a click there would reach the discard button drawn on top.
    ASSERT_TRUE(processEventsUntil([&] {
        // Compared in scene coordinates, so the positions hold whatever the parents of the two
        // buttons are.
        return started.view->require(QStringLiteral("libraryAccessSignInButton"))->mapToScene({0, 0}).y() <
               started.view->require(QStringLiteral("libraryAccessResetLocalLibraryButton"))->mapToScene({0, 0}).y();
    }));

    click(QStringLiteral("libraryAccessSignInButton"));
    // The account page belongs to the locked screen's own state, and the shell's page name is
    // printed if it does not open.
    ASSERT_TRUE(processEventsUntil([&] { return started.shell->lockedScreen()->account()->shown(); }))
        << started.shell->page().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("syncAccountEmailFieldInput")));
    started.view->type(started.view->require(QStringLiteral("syncAccountEmailFieldInput")), email);
    started.view->type(started.view->require(QStringLiteral("syncAccountPasswordFieldInput")), password);
    click(QStringLiteral("syncAccountLoginButton"));

    // Signed in with the library's own account: the library opens with its content.
    ASSERT_TRUE(processEventsUntil([&] { return started.shell->page() == QStringLiteral("workspace"); }, 10000));
    // Logging in goes through the peer before the library opens, hence the longer limit on the
    // wait above.
    EXPECT_EQ(started.shell->lockedScreen(), nullptr);
    EXPECT_TRUE(shows(QStringLiteral("workspaceScreen")));
    const std::vector<QString> names = projectNames();
    // Searched for by name because the list also holds "[No project]". Finding it shows that the
    // log-in opened the prepared library and did not start an empty one.
    EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("Kept work")), names.end());
}
