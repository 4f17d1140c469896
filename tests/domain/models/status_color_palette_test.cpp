/*
 * Pins a palette that gives each of five statuses an opaque ARGB colour. Whatever the source, a
 * colour is cut to its low 32 bits and its alpha forced to FF, and unknown statuses are never
 * stored. Changes return a new palette, so equality and hashing depend only on the resulting
 * colours.
 */
#include "domain/models/status_color_palette.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace corvane;

namespace {

// Entries compare element by element, so the order of this list is part of the expectation.
const StatusColorPalette::Entries defaultEntries = {
    {"DRAFT", 0xFF4B5563}, {"OPEN", 0xFF2563EB}, {"EXECUTING", 0xFFEAB308},
    {"DONE", 0xFF167A45}, {"REJECTED", 0xFFDC2626},
};

}  // namespace

TEST(StatusColorPalette, DefaultsMapTheFiveStatusesInCanonicalOrder)
{
    const StatusColorPalette palette = StatusColorPalette::defaults();
    EXPECT_EQ(palette.toMap(), defaultEntries);
    EXPECT_TRUE(palette.isDefault());
    EXPECT_EQ(palette, StatusColorPalette());
    EXPECT_EQ(StatusColorPalette::fromMap({}), palette);
}

TEST(StatusColorPalette, FromMapForcesAlphaAndIgnoresUnknownKeys)
{
    // Only the low 24 bits of a value survive: -1 becomes 0xFFFFFFFF, 0x7FABCDEF loses its alpha,
    // and the 0x12 above bit 31 vanishes. DRAFT is not given and keeps its default.
    const StatusColorPalette palette = StatusColorPalette::fromMap({
        {"DONE", 0x00112233},
        {"OPEN", -1},
        {"REJECTED", 0x7FABCDEF},
        {"EXECUTING", (qint64(0x12) << 32) | 0x00445566},
        {"done", 0xFF000000},
        {"BLOCKED", 0xFF000001},
    });
    const StatusColorPalette::Entries expected = {
        {"DRAFT", 0xFF4B5563}, {"OPEN", 0xFFFFFFFF}, {"EXECUTING", 0xFF445566},
        {"DONE", 0xFF112233}, {"REJECTED", 0xFFABCDEF},
    };
    EXPECT_EQ(palette.toMap(), expected);
    EXPECT_FALSE(palette.isDefault());
    EXPECT_FALSE(palette.usesDefaultColor("DONE"));
    EXPECT_TRUE(palette.usesDefaultColor("DRAFT"));
}

TEST(StatusColorPalette, UnknownStatusesGetOpensDefaultNotThePalettes)
{
    // OPEN is changed to black so that the fallback for unknown names can be told apart from this
    // palette's own OPEN colour.
    const StatusColorPalette palette = StatusColorPalette::defaults().copyWithStatus("OPEN", 0xFF000000);
    EXPECT_EQ(palette.accentHexOf("OPEN"), 0xFF000000u);
    EXPECT_EQ(palette.accentHexOf("open"), 0xFF2563EBu);
    EXPECT_EQ(palette.accentHexOf(""), 0xFF2563EBu);
    EXPECT_TRUE(palette.usesDefaultColor("IN_REVIEW"));
    EXPECT_FALSE(palette.usesDefaultColor("OPEN"));
}

TEST(StatusColorPalette, CopyWithStatusAndReset)
{
    const StatusColorPalette defaults = StatusColorPalette::defaults();
    const StatusColorPalette changed = defaults.copyWithStatus("DONE", 0x00112233);
    EXPECT_EQ(changed.accentHexOf("DONE"), 0xFF112233u);
    EXPECT_EQ(defaults.accentHexOf("DONE"), 0xFF167A45u);  // the original is untouched
    EXPECT_EQ(changed.toMap().at(3), (std::pair<QString, quint32>{"DONE", 0xFF112233}));

    EXPECT_EQ(changed.copyWithStatus("done", 0xFF000000), changed);
    EXPECT_EQ(changed.copyWithStatus("DONE", 0x12112233), changed);  // same colour once opaque
    EXPECT_EQ(changed.resetStatus("DONE"), defaults);
    // OPEN still has its default here, so resetting it must leave the changed DONE alone.
    EXPECT_EQ(changed.resetStatus("OPEN"), changed);
    EXPECT_EQ(changed.resetStatus("unknown"), changed);

    // toMap gives a modifiable copy.
    StatusColorPalette::Entries entries = changed.toMap();
    entries[0].second = 0;
    EXPECT_EQ(changed.accentHexOf("DRAFT"), 0xFF4B5563u);
}

TEST(StatusColorPalette, EqualPalettesHashAlike)
{
    // 255 is 0x000000FF, which becomes 0xFF0000FF once opaque, the colour b sets directly.
    const StatusColorPalette a = StatusColorPalette::fromMap({{"DONE", 255}});
    const StatusColorPalette b = StatusColorPalette::defaults().copyWithStatus("DONE", 0xFF0000FF);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, StatusColorPalette::defaults());
    EXPECT_EQ((QSet<StatusColorPalette>{a, b, StatusColorPalette::defaults()}).size(), 2);
}
