#include "infrastructure/preferences/preferences_store.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

using namespace corvane;

TEST(PreferencesStore, KeepsStringsAndBoolsApartAcrossReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/config/preferences.json"));
    {
        PreferencesStore store(path);
        EXPECT_FALSE(store.contains(QStringLiteral("a")));
        EXPECT_TRUE(store.setString(QStringLiteral("app.selectedTheme"), QStringLiteral("true")));
        EXPECT_TRUE(store.setBool(QStringLiteral("workspace.pinSidebarHeader"), false));
        EXPECT_TRUE(store.setString(QStringLiteral("gone"), QStringLiteral("x")));
        EXPECT_TRUE(store.remove(QStringLiteral("gone")));
    }
    PreferencesStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("app.selectedTheme")), QStringLiteral("true"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("app.selectedTheme")), std::nullopt);
    EXPECT_EQ(reopened.getBool(QStringLiteral("workspace.pinSidebarHeader")), false);
    EXPECT_EQ(reopened.getString(QStringLiteral("workspace.pinSidebarHeader")), std::nullopt);
    EXPECT_FALSE(reopened.contains(QStringLiteral("gone")));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    EXPECT_TRUE(reopened.clear());
    EXPECT_FALSE(PreferencesStore(path).contains(QStringLiteral("app.selectedTheme")));
}

TEST(PreferencesStore, CorruptFileStartsEmptyAndIsReplacedOnWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();

    PreferencesStore store(path);
    EXPECT_FALSE(store.contains(QStringLiteral("k")));
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(PreferencesStore(path).getString(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(PreferencesStore, DefaultPathIsUnderUserConfigFolder)
{
    const QString path = PreferencesStore::defaultFilePath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Corvane/preferences.json"))) << qPrintable(path);
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << qPrintable(path);
}
