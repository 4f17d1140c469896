// Control+Q, and the signals a desktop session ends a program with, end it as
// closing the window does: the text typed just before, still waiting for its
// autosave, is in the library afterwards.
#include "app/app_entry.h"
#include "host/main_platform_window.h"

#include <csignal>
#include <functional>

#include "support/test_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QtCore/QLibrary>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

using namespace corvane;

namespace {

// This program loads the library as the host does, so it must not link the
// library's QML module a second time (no view test helpers here).
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root == nullptr || root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// Starts the program, creates a task, types `text` into its composer and
// ends the program with `end` from inside its loop, without a pause.
void typeThenEnd(const std::string& text, const std::function<void(QQuickView&)>& end)
{
    // A library and preferences of its own: another start in this program
    // would otherwise reopen its task.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QLibrary library(QStringLiteral(CORVANE_TEST_BIN_DIR "/libcorvane_app.so"));
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
    auto entry = reinterpret_cast<CorvaneAppEntry>(library.resolve(kAppEntrySymbol));
    ASSERT_NE(entry, nullptr);

    host::MainPlatformWindow window;
    QQuickView& view = window.view();
    ASSERT_EQ(window.awake(entry), 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem* root = view.rootObject();
    ASSERT_TRUE(corvane::testing::processEventsUntil(
        [root] { return findItem(root, QStringLiteral("sidebarNewTask")) != nullptr; }, 30'000));

    QTest::keyClick(&view, Qt::Key_N, Qt::ControlModifier);
    // The new-task dialog opens over the window: Enter creates the task.
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] {
        QQuickItem* title = findItem(view.contentItem(), QStringLiteral("newTaskTitleField"));
        return title != nullptr && title->hasActiveFocus();
    }, 30'000));
    QTest::keyClick(&view, Qt::Key_Return);
    QQuickItem* composer = nullptr;
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] {
        composer = findItem(root, QStringLiteral("composerInput"));
        return composer != nullptr && composer->isVisible() && composer->hasActiveFocus();
    }, 30'000));
    // Typed and quit without a pause: the autosave's 400 ms never pass.
    for (const char key : text) {
        QTest::keyClick(&view, key);
    }
    EXPECT_EQ(composer->property("text").toString(), QString::fromStdString(text));
    QTimer::singleShot(0, &view, [&view, &end] { end(view); });

    // The program's own loop ends by itself; the guard only keeps a broken
    // build from hanging the run.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
    guard.start(60'000);
    EXPECT_EQ(QGuiApplication::exec(), 0);
    EXPECT_FALSE(view.isVisible());

    // Read back from the file, as the next start would (this program must
    // not link the library's own database code beside the loaded library).
    // The write was posted before the loop ended; the program's exit waits
    // for the database worker, this test waits for the file.
    const QString file = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/data.sqlite");
    auto readDrafts = [&file] {
        QStringList drafts;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT draft_text FROM dialogs", -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    drafts.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return drafts;
    };
    // No events are processed while waiting: the autosave's timer cannot fire,
    // so the text found is the one the quit wrote.
    const QString typed = QString::fromStdString(text);
    QStringList drafts;
    for (int waited = 0; waited < 10'000 && !(drafts = readDrafts()).contains(typed); waited += 20) {
        QThread::msleep(20);
    }
    EXPECT_TRUE(drafts.contains(typed)) << qPrintable(drafts.join(u'|'));
}

}  // namespace

TEST(QuitKey, ControlQClosesTheWindowAfterSavingTheTypedText)
{
    // Pressed inside the program's loop, as a person presses it.
    typeThenEnd("typed before quitting", [](QQuickView& view) { QTest::keyClick(&view, Qt::Key_Q, Qt::ControlModifier); });
}

TEST(QuitKey, TheSessionsEndSignalClosesTheWindowAfterSavingTheTypedText)
{
    // What a desktop session sends when it logs out or shuts down.
    typeThenEnd("typed before the session ended", [](QQuickView&) { std::raise(SIGTERM); });
}
