// The window looks the same on every start: the host's window, started as the
// program starts it, resolves one Quick Controls style and lays the workspace
// out the same, whatever style the environment asks for.
#include "app/app_entry.h"
#include "host/main_platform_window.h"
#include "presentation/theme/app_controls_style.h"


#include <gtest/gtest.h>

#include <QtCore/QLibrary>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtQuick/QQuickItem>
#include <QtQuickControls2/QQuickStyle>
#include <QtTest/QTest>

#include <cstdio>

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

QString sceneRectOf(QQuickItem* root, const char* name)
{
    QQuickItem* item = findItem(root, QString::fromLatin1(name));
    if (item == nullptr) {
        return QStringLiteral("%1=missing").arg(QString::fromLatin1(name));
    }
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QStringLiteral("%1=%2,%3,%4x%5")
        .arg(QString::fromLatin1(name))
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// One start in a child process: its output line names the resolved style and
// where the workspace's first controls are.
QString layoutOfOneStart(const QString& environmentStyle)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QUICK_CONTROLS_STYLE"), environmentStyle);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ControlsStyleChild.DISABLED_StartAndReport"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(120'000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("timed out");
    }
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^LAYOUT (.*)$"), QRegularExpression::MultilineOption).match(output);
    return match.hasMatch() ? match.captured(1) : output + QString::fromUtf8(child.readAllStandardError());
}

}  // namespace

TEST(ControlsStyleChild, DISABLED_StartAndReport)
{
    QLibrary library(QStringLiteral(CORVANE_TEST_BIN_DIR "/libcorvane_app.so"));
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
    auto entry = reinterpret_cast<CorvaneAppEntry>(library.resolve(kAppEntrySymbol));
    ASSERT_NE(entry, nullptr);

    host::MainPlatformWindow window;
    window.view().resize(1600, 1000);
    ASSERT_EQ(window.awake(entry), 0);
    window.view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view()));
    QQuickItem* root = window.view().rootObject();
    ASSERT_TRUE(QTest::qWaitFor([root] {
        QQuickItem* screen = findItem(root, QStringLiteral("workspaceScreen"));
        return screen != nullptr && screen->property("ready").toBool() &&
               findItem(root, QStringLiteral("sidebarNewTask")) != nullptr;
    }, 60'000));
    QTest::qWait(50);

    const QString line = QStringList{QStringLiteral("style=") + QQuickStyle::name(),
                                     sceneRectOf(root, "workspaceProjectPicker"),
                                     sceneRectOf(root, "sidebarNewTask"),
                                     sceneRectOf(root, "sidebarTaskList"),
                                     sceneRectOf(root, "sidebarOpenDrawer")}
                             .join(QLatin1Char(' '));
    std::printf("LAYOUT %s\n", qPrintable(line));
    std::fflush(stdout);
}

TEST(ControlsStyle, TwoStartsResolveTheSameStyleAndLayout)
{
    // Two starts whose environments ask for other styles, as different
    // desktops do: the application's own style and layout win both times.
    const QString first = layoutOfOneStart(QStringLiteral("Material"));
    const QString second = layoutOfOneStart(QStringLiteral("Fusion"));
    EXPECT_TRUE(first.startsWith(QStringLiteral("style=") + QString::fromLatin1(kAppControlsStyle) + QLatin1Char(' ')))
        << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("missing"))) << first.toStdString();
    EXPECT_EQ(first, second);
}
