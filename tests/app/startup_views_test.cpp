// The real root view over the real shell, offscreen: what a person sees on a
// new library and on a library whose database cannot be read.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "infrastructure/preferences/preferences_store.h"
#include "presentation/theme/app_theme.h"
#include "infrastructure/database/app_database_connection_native.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

using namespace corvane;
using corvane::testing::LoadedView;

namespace {

class StartupViews : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AppScope app{dir.filePath(u"preferences.json"_qs)};
    QString root() const { return dir.filePath(u"library"_qs); }

    std::unique_ptr<CorvaneAppShell> makeShell()
    {
        const QString configured = root();
        const QString support = dir.filePath(u"support"_qs);
        return std::make_unique<CorvaneAppShell>(
            app, [configured, support] { return loadConfiguredAppStorageLayout(configured, support); });
    }

    static std::unique_ptr<LoadedView> loadRoot(CorvaneAppShell& shell)
    {
        return LoadedView::load(corvane::testing::appViewUrl(u"app/CorvaneApp.qml"_qs),
                                {{u"shell"_qs, QVariant::fromValue(&shell)}});
    }

    static bool shows(LoadedView& view, const QString& objectName)
    {
        return corvane::testing::processEventsUntil([&] {
            QQuickItem* item = view.find(objectName);
            return item != nullptr && item->isVisible();
        });
    }
};

}  // namespace

TEST_F(StartupViews, NewLibraryShowsTheLoadingScreenThenTheWorkspace)
{
    auto shell = makeShell();
    auto view = loadRoot(*shell);
    ASSERT_NE(view->find(u"appLoadingScreen"_qs), nullptr);
    ASSERT_NE(view->find(u"appLoadingSpinner"_qs), nullptr);

    shell->start();
    // The workspace opens on the new library: its sidebar and an empty pane.
    ASSERT_TRUE(shows(*view, u"sidebarPlace"_qs)) << qPrintable(shell->errorText());
    EXPECT_EQ(view->find(u"appLoadingScreen"_qs), nullptr);
    EXPECT_TRUE(view->require(u"workspaceNoSelectionState"_qs)->isVisible());
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));

    // Archives load their library on first use, not at every start (this
    // program does not link it either).
    QFile maps(u"/proc/self/maps"_qs);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"/libzip.so", "/libcrypto.so"}) {
        EXPECT_FALSE(mapped.contains(library)) << library;
    }
}

TEST_F(StartupViews, UnreadableDatabaseShowsTheErrorScreenAndIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(root()));
    QByteArray garbage(4096, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);
    const QString path = root() + u"/data.sqlite"_qs;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }

    auto shell = makeShell();
    auto view = loadRoot(*shell);
    shell->start();
    ASSERT_TRUE(shows(*view, u"appBootstrapErrorScreen"_qs));
    EXPECT_EQ(view->require(u"appBootstrapErrorTitle"_qs)->property("text").toString(),
              u"Corvane could not open its local storage."_qs);
    QQuickItem* detail = view->require(u"appBootstrapErrorDetail"_qs);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->property("text").toString(), QString::fromLatin1(kLegacyNotOpenableMessage));
    EXPECT_EQ(view->find(u"workspaceScreen"_qs), nullptr);

    view.reset();
    shell.reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
    EXPECT_FALSE(QFile::exists(path + u"-wal"_qs));
}

TEST_F(StartupViews, ADarkThemeColoursTheWindowFromItsFirstFrame)
{
    // A person who chose a dark theme; the preference is read before the first frame.
    app.preferences().setString(u"app.selectedTheme"_qs, u"poenari"_qs);
    const QColor scaffold = AppThemeCatalog::of(AppThemeId::poenari).themeData.scaffoldBackground;
    auto shell = makeShell();
    auto view = loadRoot(*shell);
    ASSERT_NE(view->find(u"appLoadingScreen"_qs), nullptr);
    // The window's own colour (what shows before anything is drawn, and while
    // resizing) and the loading page's first frame.
    EXPECT_EQ(view->window().color(), scaffold);
    const QImage first = view->grab();
    for (const QPoint at : {QPoint(2, 2), QPoint(first.width() - 3, first.height() - 3), QPoint(first.width() / 4, first.height() / 2)}) {
        EXPECT_EQ(first.pixelColor(at).rgb(), scaffold.rgb()) << at.x() << "," << at.y();
    }
    if (const QByteArray out = qgetenv("CORVANE_SCREENSHOT_DIR"); !out.isEmpty()) {
        first.save(QDir(QString::fromLocal8Bit(out)).filePath(u"dark-first-frame.png"_qs));
    }
}
