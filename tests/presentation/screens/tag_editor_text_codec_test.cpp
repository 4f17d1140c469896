// The tag editor's line of text: formatting a tag list, parsing typed text,
// and the round trip between them.
#include "presentation/screens/tag_editor_text_codec.h"

#include <gtest/gtest.h>

using namespace corvane;

// Names are trimmed, inner white space shrinks to one space, blank names drop out and the rest is
// joined with a comma and a space. Upper and lower case and repeated names are left alone, so
// "Api" and "api" both stay.
TEST(TagEditorTextCodec, FormatsNamesInTheirComparableForm)
{
    struct Case {
        const char* name;
        QStringList names;
        QString expected;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"one name", {"backend"}, "backend"},
        {"spaces around, two inside", {"  alpha ", "beta  gamma"}, "alpha, beta gamma"},
        {"a blank name is not shown", {"one", " \t ", "two"}, "one, two"},
        {"line breaks inside become one space", {"multi\r\nline"}, "multi line"},
        {"only blanks", {"", "   "}, ""},
        {"case and repeats stay", {"Api", "api"}, "Api, api"},
    };
    for (const Case& c : cases) {
        // The row's name is printed with a mismatch, and EXPECT lets the remaining rows run.
        EXPECT_EQ(TagEditorTextCodec::format(c.names), c.expected) << c.name;
    }
}

// Separators are the comma and the line feed. A carriage return before a line feed leaves no
// trace: "one\ntwo\r\nthree" gives three clean tags. Empty pieces are dropped.
TEST(TagEditorTextCodec, ParsesAtCommasAndLineFeeds)
{
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"commas and line breaks only: no tags", ",\n, ,\r\n,", {}},
        {"comma separated", "a, b,c", {"a", "b", "c"}},
        {"line feeds separate too", "one\ntwo\r\nthree", {"one", "two", "three"}},
        {"white space inside collapses", "  big   data ,  x\ty ", {"big data", "x y"}},
        {"case and repeats stay as typed", "Tag, tag, TAG", {"Tag", "tag", "TAG"}},
        {"semicolons do not separate", "a;b", {"a;b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TagEditorTextCodec::parse(c.text), c.expected) << c.name;
    }
}

TEST(TagEditorTextCodec, FormattedTextParsesBackWithoutCommasOrLineBreaksInNames)
{
    // These names are already in the form format() produces; one with double spaces would come
    // back changed and not equal.
    const QStringList names{"ui", "data model", "Ops"};
    EXPECT_EQ(TagEditorTextCodec::parse(TagEditorTextCodec::format(names)), names);
    // A comma inside a name splits it on the way back.
    EXPECT_EQ(TagEditorTextCodec::parse(TagEditorTextCodec::format({"a,b"})), (QStringList{"a", "b"}));
}
