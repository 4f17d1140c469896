/*
 * Checks how a palette of status colours is kept as one JSON string in the preferences, and what
 * becomes of text that does not fit. The tests put raw text under the key or write a palette, then
 * read through the store and compare with the defaults, changed in one status where needed.
 */
#include "infrastructure/preferences/status_color_preferences_store.h"

#include "infrastructure/preferences/preferences_store.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

using namespace corvane;
using corvane::testing::await;

namespace {

const QString key = QStringLiteral("workspace.statusColors");

class StatusColorPreferencesStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("preferences.json")); }

    // Opens a new PreferencesStore on the same file for each call; setString replaces what an
    // earlier case left under the key, so cases can share the folder.
    StatusColorPalette readStored(const QString& text)
    {
        PreferencesStore preferences(path());
        preferences.setString(key, text);
        SharedPreferencesStatusColorPreferencesStore store(preferences);
        return await(store.read());
    }

    QTemporaryDir dir_;
};

StatusColorPalette withDone(qint64 color)
{
    return StatusColorPalette::defaults().copyWithStatus(QStringLiteral("DONE"), color);
}

}  // namespace

TEST_F(StatusColorPreferencesStoreTest, MissingOrUnusableValuesReadAsDefaults)
{
    PreferencesStore preferences(path());
    SharedPreferencesStatusColorPreferencesStore store(preferences);
    EXPECT_EQ(await(store.read()), StatusColorPalette::defaults());

    // A bool under the key is not a string value, so it reads as absent.
    preferences.setBool(key, true);
    EXPECT_EQ(await(store.read()), StatusColorPalette::defaults());

    for (const char* text : {"", "[]", "null", "{", "\"DONE\"", "42", "{\"DONE\":255", "[{\"DONE\":255}]"}) {
        EXPECT_EQ(readStored(QString::fromUtf8(text)), StatusColorPalette::defaults()) << text;
    }
}

TEST_F(StatusColorPreferencesStoreTest, KeepsOnlyNumericMembersOfKnownStatuses)
{
    // Expected colours are the low 24 bits under an opaque alpha: 255 becomes 0xFF0000FF.
    // Fractions are cut toward zero, so -255.9 counts as -255, whose low bits are 0xFFFF01. Large
    // values keep their low bits: 4294967295000 is 1000 * 2^32 - 1000, which leaves 0xFFFC18.
    const std::vector<std::pair<const char*, StatusColorPalette>> cases = {
        {R"({"DONE":255})", withDone(0xFF0000FF)},
        {R"({"DONE":"255"})", StatusColorPalette::defaults()},
        {R"({"done":255})", StatusColorPalette::defaults()},
        {R"({"DONE":255.9})", withDone(0xFF0000FF)},
        {R"({"DONE":-1})", withDone(0xFFFFFFFF)},
        {R"({"DONE":-255.9})", withDone(0xFFFFFF01)},
        {R"({"DONE":2.55e2})", withDone(0xFF0000FF)},
        {R"({"DONE":18446744073709551615})", withDone(0xFFFFFFFF)},
        {R"({"DONE":4294967295000})", withDone(0xFFFFFC18)},
        {R"({"DONE":null,"OPEN":true,"DRAFT":[1],"REJECTED":{"x":1},"EXECUTING":16711680})",
         StatusColorPalette::defaults().copyWithStatus(QStringLiteral("EXECUTING"), 0xFFFF0000)},
        // A number that no integer can hold spoils the whole value.
        {R"({"OPEN":255,"DONE":1e300})", StatusColorPalette::defaults()},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(readStored(QString::fromUtf8(text)), expected) << text;
    }
}

TEST_F(StatusColorPreferencesStoreTest, WritesCompactJsonInCanonicalOrderAndReadsItBack)
{
    {
        PreferencesStore preferences(path());
        SharedPreferencesStatusColorPreferencesStore store(preferences);
        await(store.write(StatusColorPalette::defaults()));
        // Colours are written as unsigned decimals with their alpha: 4280640491 is 0xFF2563EB, too
        // large for a signed 32-bit integer.
        EXPECT_EQ(preferences.getString(key),
                  QStringLiteral(R"({"DRAFT":4283127139,"OPEN":4280640491,"EXECUTING":4293571336,)"
                                 R"("DONE":4279663173,"REJECTED":4292617766})"));
        // The alpha here is 0, yet the colour reads back opaque below. Closing the preferences at
        // the end of this scope writes it to disk for the reopened store.
        await(store.write(withDone(0x00112233)));
    }
    PreferencesStore reopened(path());
    SharedPreferencesStatusColorPreferencesStore store(reopened);
    EXPECT_EQ(await(store.read()), withDone(0xFF112233));
}
