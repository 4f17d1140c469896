/*
 * Pins the rules of a filter that holds a non-empty selection of conversation statuses in one
 * fixed order. Building one drops unknown names and duplicates, sorts the rest and throws when
 * nothing is left. Toggling and replacing return a filter instead of changing the one they are
 * called on, and hand back the same shared list when the selection would not change. Labels,
 * equality and hashing follow from the normalized list, so the order of the input does not matter.
 */
#include "domain/models/conversation_status_filter.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <stdexcept>

using namespace corvane;

namespace {

ConversationStatusFilter filterOf(const QStringList& statuses)
{
    return ConversationStatusFilter::selected(statuses);
}

// "The very same filter": the copy shares the original's list.
bool sameFilter(const ConversationStatusFilter& a, const ConversationStatusFilter& b)
{
    // constData() does not detach, so equal pointers mean that both lists still share one buffer.
    // A list rebuilt with equal contents would have its own buffer and fail here, which operator==
    // could not tell.
    return a.selectedStatuses().constData() == b.selectedStatuses().constData();
}

}  // namespace

TEST(ConversationStatusFilter, SelectedKeepsKnownStatusesInCanonicalOrder)
{
    // Matching is case-sensitive: "done" is dropped as unknown, the second DONE as a duplicate,
    // and DRAFT moves to the front.
    EXPECT_EQ(filterOf({"DONE", "DRAFT", "DONE", "done"}).selectedStatuses(), (QStringList{"DRAFT", "DONE"}));
    EXPECT_EQ(filterOf({"REJECTED", "EXECUTING", "OPEN", "DONE", "DRAFT"}), ConversationStatusFilter::all());
    EXPECT_EQ(ConversationStatusFilter::all().selectedStatuses(),
              (QStringList{"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"}));

    // Each input leaves no known status: nothing at all, wrong case, or an empty string beside an
    // untrimmed " DONE".
    for (const QStringList& none : {QStringList{}, QStringList{"done"}, QStringList{"", " DONE"}}) {
        try {
            filterOf(none);
            ADD_FAILURE() << "no error for " << none.join(',').toStdString();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "At least one conversation status must be selected.");
        }
    }
}

TEST(ConversationStatusFilter, Queries)
{
    const ConversationStatusFilter all = ConversationStatusFilter::all();
    EXPECT_TRUE(all.areAllSelected());
    EXPECT_FALSE(all.isFiltering());
    EXPECT_EQ(all.singleSelectedStatus(), std::nullopt);

    // Four of the five statuses: leaving out a single one already counts as filtering.
    const ConversationStatusFilter four = filterOf({"DRAFT", "OPEN", "EXECUTING", "DONE"});
    EXPECT_FALSE(four.areAllSelected());
    EXPECT_TRUE(four.isFiltering());
    EXPECT_TRUE(four.isSelected("OPEN"));
    EXPECT_FALSE(four.isSelected("REJECTED"));
    EXPECT_FALSE(four.isSelected("open"));

    EXPECT_EQ(filterOf({"DONE"}).singleSelectedStatus(), QStringLiteral("DONE"));
    EXPECT_EQ(filterOf({"DONE", "OPEN"}).singleSelectedStatus(), std::nullopt);
}

TEST(ConversationStatusFilter, LabelsAndDescriptions)
{
    // The label changes form with the count: one or two statuses are named, three or four are
    // counted, and five become "All statuses". The description keeps naming them until all five
    // are selected.
    const std::vector<std::tuple<QStringList, QString, QString>> cases = {
        {{"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"}, "All statuses", "all statuses"},
        {{"DRAFT", "OPEN", "EXECUTING", "DONE"}, "4 statuses", "DRAFT, OPEN, EXECUTING, DONE"},
        {{"REJECTED", "OPEN", "DONE"}, "3 statuses", "OPEN, DONE, REJECTED"},
        {{"REJECTED", "DONE"}, "DONE, REJECTED", "DONE, REJECTED"},
        {{"EXECUTING"}, "EXECUTING", "EXECUTING"},
    };
    for (const auto& [statuses, label, description] : cases) {
        const ConversationStatusFilter filter = filterOf(statuses);
        EXPECT_EQ(filter.buttonLabel(), label);
        EXPECT_EQ(filter.selectionDescription(), description);
    }
}

TEST(ConversationStatusFilter, ToggleAddsInOrderAndNeverEmpties)
{
    const ConversationStatusFilter done = filterOf({"DONE"});
    EXPECT_EQ(done.toggle("OPEN").selectedStatuses(), (QStringList{"OPEN", "DONE"}));
    // DONE can be switched off here because OPEN was added first; with DONE alone the toggle would
    // change nothing.
    EXPECT_EQ(done.toggle("OPEN").toggle("DONE").selectedStatuses(), QStringList{"OPEN"});
    EXPECT_EQ(ConversationStatusFilter::all().toggle("EXECUTING").selectedStatuses(),
              (QStringList{"DRAFT", "OPEN", "DONE", "REJECTED"}));

    // Switching off the last status would leave an empty selection, so the filter stays as it is.
    // Unknown names are ignored without an exception.
    EXPECT_TRUE(sameFilter(done.toggle("DONE"), done));
    EXPECT_TRUE(sameFilter(done.toggle("open"), done));
    EXPECT_TRUE(sameFilter(done.toggle(""), done));
}

TEST(ConversationStatusFilter, ReplaceSelectionKeepsAnEqualFilter)
{
    const ConversationStatusFilter filter = filterOf({"DONE", "REJECTED"});
    // After "nope" is dropped the same two statuses remain, so the existing list is kept despite
    // the other order.
    EXPECT_TRUE(sameFilter(filter.replaceSelection({"REJECTED", "DONE", "nope"}), filter));
    EXPECT_EQ(filter.replaceSelection({"OPEN"}).selectedStatuses(), QStringList{"OPEN"});
    // Unlike toggle, a replacement without a known status throws.
    EXPECT_THROW(filter.replaceSelection({"open"}), std::invalid_argument);
}

TEST(ConversationStatusFilter, SelectsExactlyComparesSets)
{
    const ConversationStatusFilter filter = filterOf({"DONE", "REJECTED"});
    EXPECT_TRUE(filter.selectsExactly({"DONE", "REJECTED", "DONE"}));
    EXPECT_TRUE(filter.selectsExactly({"REJECTED", "DONE"}));
    // Duplicates do not matter, but an unknown name does: it is not dropped before comparing, so
    // the sets differ.
    EXPECT_FALSE(filter.selectsExactly({"DONE", "REJECTED", "done"}));
    EXPECT_FALSE(filter.selectsExactly({"DONE"}));
    EXPECT_FALSE(filter.selectsExactly({"DONE", "OPEN"}));
    EXPECT_FALSE(filter.selectsExactly({}));
}

TEST(ConversationStatusFilter, EqualFiltersHashAlike)
{
    const ConversationStatusFilter a = filterOf({"OPEN", "DONE"});
    const ConversationStatusFilter b = filterOf({"DONE", "OPEN", "DONE"});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, filterOf({"OPEN"}));
    // a and b must fall together, leaving one entry for them and one for all().
    const QSet<ConversationStatusFilter> set{a, b, ConversationStatusFilter::all()};
    EXPECT_EQ(set.size(), 2);
}
