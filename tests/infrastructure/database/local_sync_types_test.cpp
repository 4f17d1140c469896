/*
 * Pins the stored spelling of the sync enumerations, so that a renamed, reordered or added value
 * fails a test. A template helper compares the value list of one enumeration with a literal list
 * of names and reads each name back. The other tests check that a near miss of a name is rejected
 * with a typed error, that a qualified name puts the enumeration before a dot, and which
 * operations need a base row version. The tests share no state.
 */
#include "infrastructure/database/local_sync_types.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The names are the stored form, so they are checked letter for letter, in
// declaration order, and each must read back as its own value.
template<class E>
void expectNames(const QStringList& expected)
{
    const std::vector<E>& values = enumValues<E>();
    // An ASSERT, because the loop indexes expected by the position in values and would run past
    // its end if the enumeration had more values than names.
    ASSERT_EQ(values.size(), static_cast<size_t>(expected.size()));
    for (size_t index = 0; index < values.size(); ++index) {
        // Holds when the enumerators count up from zero without gaps, in the order enumValues
        // lists them.
        EXPECT_EQ(static_cast<size_t>(values[index]), index);
        EXPECT_EQ(toName(values[index]), expected[static_cast<qsizetype>(index)]);
        EXPECT_EQ(enumFromName<E>(expected[static_cast<qsizetype>(index)]), values[index]);
    }
}

TEST(LocalSyncTypes, EveryValueIsStoredByItsNameAndReadBack)
{
    expectNames<SyncEntityType>(
        {"project", "conversation", "dialog", "dialogVersion", "tag", "dialogTagLink", "snippet", "attachment"});
    expectNames<PendingMutationOperation>({"create", "update", "deleteEntity", "upsert", "addLink", "removeLink",
                                           "createDialogVersion", "setDirectConversationStatus"});
    expectNames<PendingMutationStatus>({"queued", "blocked", "processing", "retryScheduled", "failed"});
    expectNames<SyncBootstrapState>({"notStarted", "initialSyncPending", "initialSyncInProgress", "ready", "failed"});
    expectNames<ConflictKind>({"staleWrite", "deleteConflict", "uniquenessConflict", "remoteDeleted", "unknown"});
    expectNames<ConflictForkJobStatus>({"pending", "completed"});
    expectNames<AttachmentTransferDirection>({"upload", "download"});
    expectNames<AttachmentTransferJobStatus>({"queued", "inProgress", "retryScheduled", "failed", "completed"});
    expectNames<AttachmentAvailabilityState>({"available", "missing", "evicted"});
}

TEST(LocalSyncTypes, OnlyAnExactNameReads)
{
    // The last two names are valid in other enumerations (SyncBootstrapState and
    // AttachmentTransferJobStatus), so a lookup across all of them would wrongly accept them.
    const QStringList bad = {"Queued", " queued", "queued ", "", "QUEUED", "notStarted", "inProgress"};
    for (const QString& text : bad) {
        try {
            enumFromName<PendingMutationStatus>(text);
            ADD_FAILURE() << "read " << text.toStdString();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "No enum value with that name");
            const auto* named = dynamic_cast<const InvalidEnumNameError*>(&error);
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(named->invalidValue(), text);
        }
    }
    // The control case: the exact spelling reads, so the rejections above come from the
    // variations.
    EXPECT_EQ(enumFromName<PendingMutationStatus>(QStringLiteral("queued")), PendingMutationStatus::queued);
}

TEST(LocalSyncTypes, QualifiedNameCarriesTheEnumeration)
{
    EXPECT_EQ(toQualifiedName(SyncEntityType::dialogTagLink), QStringLiteral("SyncEntityType.dialogTagLink"));
    EXPECT_EQ(toQualifiedName(AttachmentTransferJobStatus::failed), QStringLiteral("AttachmentTransferJobStatus.failed"));
}

TEST(LocalSyncTypes, BaseRowVersionIsRequiredForUpdatesDeletesAndDirectStatus)
{
    // Collected over the whole enumeration, so a new operation that needs a base version also
    // fails the comparison.
    QStringList requiring;
    for (PendingMutationOperation operation : enumValues<PendingMutationOperation>()) {
        if (requiresBaseRowVersion(operation)) {
            requiring << toName(operation);
        }
    }
    EXPECT_EQ(requiring, (QStringList{"update", "deleteEntity", "setDirectConversationStatus"}));
}

}  // namespace
}  // namespace corvane
