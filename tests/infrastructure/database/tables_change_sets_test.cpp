/*
 * Checks the change sets, which describe a write, together with the row types that describe what
 * is read back. Some checks work on values alone, through validation, column lists, text and JSON
 * forms and comparison; others write to a TablesTestDatabase and map the stored row again. What
 * ties them together is whether a member is absent or present, since this decides what validation
 * reports, which columns reach the SQL and where the database fills in a default. Expected rows
 * are written as positional lists, so they depend on the order in which the row types declare
 * their fields.
 */
#include "core/utils/json.h"
#include "infrastructure/database/app_database_tables.h"
#include "tables_test_database.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::TablesTestDatabase;

// Both types are deduced from the arguments. The change set goes into a database of its own and
// the table to read is taken from the row type, so passing a row type that belongs to another
// table fails the row count.
template<class Row, class ChangeSet>
void expectReadsBack(const ChangeSet& changeSet, const Row& expected)
{
    // The helper is called once per table from one test, so the change set's text is attached to a
    // failure to show which call it came from.
    SCOPED_TRACE(changeSet.toString().toStdString());
    TablesTestDatabase db;
    db.connection().insert(changeSet);
    const auto rows = db.connection().selectRows<Row>(QStringLiteral("SELECT * FROM \"%1\";").arg(Row::schema().name));
    // Guards the access to rows[0]. A failure here leaves only this helper, and the calling test
    // goes on with the next table.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], expected) << rows[0].toString().toStdString();
}

// Keeps the order of the failures, so comparing with a list also checks the order in which fields
// are reported.
QStringList failedFields(const std::vector<ValidationFailure>& failures)
{
    QStringList fields;
    for (const ValidationFailure& failure : failures) {
        fields << failure.fieldName;
    }
    return fields;
}

// Keeps the order of the pairs, so a test can check which columns are written and in what
// sequence.
QStringList columnNames(const SqlColumnValues& columns)
{
    QStringList names;
    for (const auto& entry : columns) {
        names << entry.first;
    }
    return names;
}

// Converts to an empty optional of whichever type a field has, which keeps the long expected rows
// readable.
constexpr std::nullopt_t null = std::nullopt;

// An insert built from the required values alone leaves every other column to
// its SQL default, or NULL; constructors that fix a column write the constant.
TEST(TablesChangeSets, MinimalInsertsReadBackWithTheColumnDefaults)
{
    expectReadsBack(ProjectsCompanion::insert("p1", "Work", "work", 5, 5), Project{"p1", "Work", "work", false, 5, 5, null});
    // Only the two ids and the three times are passed. The status, the placeholder title, the
    // empty text, the zeros, the false and the 3 have to come from column defaults.
    expectReadsBack(ConversationsCompanion::insert("c1", "p1", 10, 11, 12),
                    Conversation{"c1", "p1", null, null, "OPEN", "Untitled conversation", "", 0, 0, false, 3, 10, 11, 12,
                                 null, null, null, null, null, null, null, null});
    expectReadsBack(DialogsCompanion::insert("d1", "c1", 10, 11), Dialog{"d1", "c1", "OPEN", 0, "", "", 0, 10, 11, null, null});
    expectReadsBack(DialogVersionsCompanion::insert("v1", "d1", 1, "text", "MANUAL_SAVE_VERSION", 10),
                    DialogVersion{"v1", "d1", 1, "text", null, "MANUAL_SAVE_VERSION", 10, null});
    expectReadsBack(TagsCompanion::insert("t1", "Backend", "backend", 10, 10), Tag{"t1", "Backend", "backend", null, 10, 10});
    expectReadsBack(DialogTagsCompanion::insert("d1", "t1", 10), DialogTag{"d1", "t1", 10});
    expectReadsBack(SnippetsCompanion::insert("s1", "Title", "Body", 10, 11),
                    Snippet{"s1", "Title", "Body", false, null, 0, 10, 11, null, null});
    expectReadsBack(AttachmentsCompanion::insert("a1", "d1", "f.txt", 3, "attachments/a1.txt", 10, 10),
                    Attachment{"a1", "d1", "f.txt", null, null, 3, "attachments/a1.txt", null, 10, 10});
    // The queued status and the 0 after it are not passed to insert, so they show that an
    // enumeration stored by a default maps back to its value.
    expectReadsBack(PendingMutationsCompanion::insert("m1", SyncEntityType::conversation, "c1",
                                                      PendingMutationOperation::create, "{}", 1, 10, 10),
                    PendingMutation{"m1", null, null, SyncEntityType::conversation, "c1", PendingMutationOperation::create,
                                    "{}", null, 1, PendingMutationStatus::queued, 0, null, null, 10, 10, null, null});
    expectReadsBack(SyncStatesCompanion::insert("acc", 10, 11),
                    SyncState{"acc", null, null, null, null, null, SyncBootstrapState::notStarted, null, 10, 11});
    expectReadsBack(EntitySyncMetasCompanion::insert(SyncEntityType::dialogTagLink, "e1", 10),
                    EntitySyncMeta{SyncEntityType::dialogTagLink, "e1", null, null, false, false, null, null, 10});
    // The key "current_library" is not an argument: the constructor supplies it, so this call
    // needs just an account and a time.
    expectReadsBack(LibrarySyncBindingsCompanion::insert("acc", 10),
                    LibrarySyncBinding{"current_library", "acc", null, null, null, 10});
    expectReadsBack(ConflictStagingEntriesCompanion::insert("id1", SyncEntityType::dialog, "d1", ConflictKind::staleWrite,
                                                            "{}", 10),
                    ConflictStagingEntry{"id1", SyncEntityType::dialog, "d1", null, ConflictKind::staleWrite, null, "{}",
                                         null, 10, null});
    // Here too the name comes from the constructor; 0 and 10 are the counter value and the time.
    expectReadsBack(SyncLocalCountersCompanion::insert(0, 10),
                    SyncLocalCounter{"pending_mutations_local_enqueue_seq", 0, 10});
    expectReadsBack(ConflictForkJobsCompanion::insert("key", "acc", "c1", "dev", "remote_deleted_dialog", 10, 11),
                    ConflictForkJob{"key", "acc", "c1", null, "dev", null, "remote_deleted_dialog", null, null,
                                    ConflictForkJobStatus::pending, 10, 11});
}

TEST(TablesChangeSets, TablesWithoutChangeSetsTakeTheirDefaultsToo)
{
    TablesTestDatabase db;
    // Written as plain SQL with the required columns only, so the queued status, the 0 and the
    // false below can come from nowhere but the table definition.
    db.execute(QStringLiteral("INSERT INTO attachment_transfer_jobs (id, attachment_id, direction, created_at, updated_at) "
                              "VALUES ('j1', 'a1', 'upload', 10, 11);"));
    db.execute(QStringLiteral("INSERT INTO attachment_local_cache (attachment_id, created_at, updated_at) "
                              "VALUES ('a1', 10, 11);"));
    EXPECT_EQ(AttachmentTransferJob::map(db.only(AttachmentTransferJob::schema())),
              (AttachmentTransferJob{"j1", "a1", AttachmentTransferDirection::upload, AttachmentTransferJobStatus::queued,
                                     null, null, 0, null, false, 10, 11, null, null}));
    // The availability state is not in the INSERT either, so missing is the stored default and not
    // a sign of a failed read.
    EXPECT_EQ(AttachmentLocalCache::map(db.only(AttachmentLocalCache::schema())),
              (AttachmentLocalCache{"a1", null, null, AttachmentAvailabilityState::missing, null, null, 10, 11}));
}

TEST(TablesChangeSets, ConstructorsFixTheirConstantsAsPresentMembers)
{
    const auto staging = ConflictStagingEntriesCompanion::insert("id1", SyncEntityType::dialog, "d1",
                                                                 ConflictKind::staleWrite, "{}", 10);
    // Present, yet holding no value: the insert names resolved_at and writes NULL explicitly.
    // Nullable members that are merely absent do not appear in the column list below.
    ASSERT_TRUE(staging.resolvedAt.present());
    EXPECT_FALSE(staging.resolvedAt.value().has_value());
    EXPECT_EQ(columnNames(staging.toColumns()),
              (QStringList{"id", "entity_type", "entity_id", "conflict_kind", "remote_snapshot_json", "detected_at",
                           "resolved_at"}));
    // Relies on resolved_at being the last column, as the list above has just established.
    EXPECT_TRUE(isSqlNull(staging.toColumns().back().second));

    const auto job = ConflictForkJobsCompanion::insert("key", "acc", "c1", "dev", "stale_row_version", 10, 11);
    EXPECT_EQ(job.status, Value<ConflictForkJobStatus>(ConflictForkJobStatus::pending));
    // The counterpart to resolvedAt: this nullable member is left absent, so its column is not
    // part of the insert at all.
    EXPECT_FALSE(job.forkedConversationId.present());

    EXPECT_EQ(LibrarySyncBindingsCompanion::insert("acc", 10).bindingKey, Value<QString>("current_library"));
    EXPECT_EQ(SyncLocalCountersCompanion::insert(0, 10).counterName, Value<QString>("pending_mutations_local_enqueue_seq"));
}

TEST(TablesChangeSets, InsertValidationNamesEachMissingFieldAndSkipsEnumerations)
{
    auto conversation = ConversationsCompanion::insert("c1", "p1", 10, 11, 12);
    // Assigning empty braces makes the member absent again, which turns a valid insert into one
    // with exactly one gap.
    conversation.lastActivityAt = {};
    const auto failures = conversation.validateIntegrity(true);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].fieldName, QStringLiteral("lastActivityAt"));
    EXPECT_EQ(failures[0].reason, QStringLiteral("missing"));
    EXPECT_TRUE(conversation.validateIntegrity().empty());  // an update may leave it out

    TablesTestDatabase db;
    try {
        db.connection().insert(conversation);
        // A failure that does not end the test, so the check for an empty table below still runs.
        ADD_FAILURE() << "the insert ran";
    } catch (const SqlError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("lastActivityAt"))) << error.what();
    }
    // The refusal must come before anything is stored.
    EXPECT_TRUE(db.select(QStringLiteral("SELECT * FROM conversations;")).empty());

    // An empty change set names the required fields only. Columns that are nullable or have a
    // default, such as title and pinned, are not reported.
    EXPECT_EQ(failedFields(ConversationsCompanion().validateIntegrity(true)),
              (QStringList{"id", "projectId", "createdAt", "updatedAt", "lastActivityAt"}));
    // The entity type and the operation are arguments of insert, yet they are not listed here:
    // validation passes over enumeration members even when they are absent.
    EXPECT_EQ(failedFields(PendingMutationsCompanion().validateIntegrity(true)),
              (QStringList{"clientMutationId", "entityId", "changedFieldsJson", "localEnqueueSeq", "createdAt",
                           "updatedAt"}));
    EXPECT_EQ(failedFields(SyncStatesCompanion().validateIntegrity(true)),
              (QStringList{"accountId", "createdAt", "updatedAt"}));
    // The binding key is reported because the constant is set by insert, not by the default
    // constructor. The counter name below behaves the same way.
    EXPECT_EQ(failedFields(LibrarySyncBindingsCompanion().validateIntegrity(true)),
              (QStringList{"bindingKey", "accountId", "boundAt"}));
    EXPECT_EQ(failedFields(EntitySyncMetasCompanion().validateIntegrity(true)), (QStringList{"entityId", "updatedAt"}));
    EXPECT_EQ(failedFields(ConflictStagingEntriesCompanion().validateIntegrity(true)),
              (QStringList{"id", "entityId", "remoteSnapshotJson", "detectedAt"}));
    EXPECT_EQ(failedFields(ConflictForkJobsCompanion().validateIntegrity(true)),
              (QStringList{"dedupeKey", "accountId", "originalConversationId", "sourceDeviceId", "conflictKind",
                           "createdAt", "updatedAt"}));
    EXPECT_EQ(failedFields(SyncLocalCountersCompanion().validateIntegrity(true)),
              (QStringList{"counterName", "lastIssuedValue", "updatedAt"}));
    // The same empty change set is valid as an update, where nothing has to be present.
    EXPECT_TRUE(ConversationsCompanion().validateIntegrity(false).empty());
}

// A nullable member has three states: absent writes nothing, present-null
// writes NULL, present writes the value.
TEST(TablesChangeSets, ColumnMapHoldsExactlyThePresentMembers)
{
    ConversationsCompanion update;
    EXPECT_TRUE(update.toColumns().empty());

    // Present but null, so the column list grows from no entries to one that holds NULL.
    update.title = std::optional<QString>();
    SqlColumnValues columns = update.toColumns();
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].first, QStringLiteral("title"));
    EXPECT_TRUE(isSqlNull(columns[0].second));

    update.title = std::optional<QString>(QStringLiteral("Renamed"));
    update.pinned = true;
    update.updatedAt = 20;
    columns = update.toColumns();
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0], (std::pair<QString, SqlValue>{"title", QStringLiteral("Renamed")}));
    // Booleans travel as integers, so true becomes 1.
    EXPECT_EQ(columns[1], (std::pair<QString, SqlValue>{"pinned", qint64(1)}));
    EXPECT_EQ(columns[2], (std::pair<QString, SqlValue>{"updated_at", qint64(20)}));

    // Through the SQL layer: an update writes its present members alone.
    TablesTestDatabase db;
    auto inserted = ConversationsCompanion::insert("c1", "p1", 10, 11, 12);
    inserted.title = std::optional<QString>(QStringLiteral("Old"));
    inserted.taskNotes = std::optional<QString>(QStringLiteral("Notes"));
    db.connection().insert(inserted);
    ConversationsCompanion rename;
    rename.title = std::optional<QString>(QStringLiteral("New"));
    // The result is the number of rows changed. Only the title is named, so the notes and the
    // update time of 11 must survive.
    EXPECT_EQ(db.connection().update(rename, QStringLiteral("id = ?"), {QStringLiteral("c1")}), 1);
    Conversation row = Conversation::map(db.only(Conversation::schema()));
    EXPECT_EQ(row.title, QStringLiteral("New"));
    EXPECT_EQ(row.taskNotes, QStringLiteral("Notes"));
    EXPECT_EQ(row.updatedAt, 11);
    // The same change set is used again, now with a present null, which clears the title instead
    // of leaving it alone.
    rename.title = std::optional<QString>();
    db.connection().update(rename, QStringLiteral("id = ?"), {QStringLiteral("c1")});
    row = Conversation::map(db.only(Conversation::schema()));
    EXPECT_EQ(row.title, std::nullopt);
    EXPECT_EQ(row.taskNotes, QStringLiteral("Notes"));

    const auto meta = EntitySyncMetasCompanion::insert(SyncEntityType::dialogTagLink, "e1", 10).toColumns();
    // Enumerations are stored as text under their plain value name, without the type in front.
    EXPECT_EQ(meta.at(0), (std::pair<QString, SqlValue>{"entity_type", QStringLiteral("dialogTagLink")}));

    const auto version = DialogVersionsCompanion::insert("v1", "d1", 1, "body", "MANUAL_SAVE_VERSION", 10).toColumns();
    // The fourth column, after the id, the dialog and the version number. In SQL it is called
    // text, while the JSON form calls it content.
    EXPECT_EQ(version.at(3), (std::pair<QString, SqlValue>{"text", QStringLiteral("body")}));
}

TEST(TablesChangeSets, TextFormsListFieldsInOrderWithPresenceAndRowidLast)
{
    EXPECT_EQ(Project({"p1", "Work", "work", false, 5, 5, null}).toString(),
              QStringLiteral("Project(id: p1, name: Work, normalizedName: work, isDefaultNoProject: false, "
                             "createdAt: 5, updatedAt: 5, archivedAt: null)"));
    auto project = ProjectsCompanion::insert("p1", "Work", "work", 5, 5);
    // Sets up the contrast in the text below: a present null prints as Value(null), an untouched
    // member as Value.absent().
    project.archivedAt = std::optional<qint64>();
    EXPECT_EQ(project.toString(),
              QStringLiteral("ProjectsCompanion(id: Value(p1), name: Value(Work), normalizedName: Value(work), "
                             "isDefaultNoProject: Value.absent(), createdAt: Value(5), updatedAt: Value(5), "
                             "archivedAt: Value(null), rowid: Value.absent())"));
    EXPECT_EQ(SyncLocalCounter({"seq", 1, 2}).toString(),
              QStringLiteral("SyncLocalCounter(counterName: seq, lastIssuedValue: 1, updatedAt: 2)"));
    EXPECT_TRUE(EntitySyncMeta({SyncEntityType::dialogTagLink, "e1", null, null, true, false, null, null, 3})
                    .toString()
                    .startsWith(QStringLiteral("EntitySyncMeta(entityType: SyncEntityType.dialogTagLink, entityId: e1, "
                                               "accountId: null, lastKnownServerRowVersion: null, dirty: true, ")));
    // In text forms an enumeration carries its type name, SyncEntityType.tag, unlike in SQL and
    // JSON. Only the beginning is compared, since that is where the type stands.
    EXPECT_TRUE(EntitySyncMetasCompanion::insert(SyncEntityType::tag, "e1", 3)
                    .toString()
                    .startsWith(QStringLiteral("EntitySyncMetasCompanion(entityType: Value(SyncEntityType.tag), ")));
}

TEST(TablesChangeSets, JsonFormsUseFieldNamesWithContentForTheVersionText)
{
    const OrderedJson project = Project{"p1", "Work", "work", false, 5, 5, null}.toJson();
    // Comparing the whole string works because this JSON type keeps keys in the order they were
    // added; it also shows that null fields are written and not dropped.
    EXPECT_EQ(dumpJson(project),
              R"({"id":"p1","name":"Work","normalizedName":"work","isDefaultNoProject":false,"createdAt":5,)"
              R"("updatedAt":5,"archivedAt":null})");
    const OrderedJson version = DialogVersion{"v1", "d1", 1, "body", null, "MANUAL_SAVE_VERSION", 10, "body"}.toJson();
    QStringList keys;
    for (const auto& entry : version.items()) {
        keys << QString::fromStdString(entry.key());
    }
    EXPECT_EQ(keys, (QStringList{"id", "dialogId", "versionNumber", "content", "basedOnVersionNumber", "reason",
                                 "createdAt", "contentHash"}));
    EXPECT_EQ(version["content"], "body");
    // JSON uses the plain value name, the same form as the stored column.
    EXPECT_EQ(EntitySyncMeta({SyncEntityType::dialogTagLink, "e1", null, null, true, false, null, null, 3})
                  .toJson()["entityType"],
              "dialogTagLink");
}

TEST(TablesChangeSets, RowsDifferingInOneNullableFieldAreNotEqual)
{
    const Conversation base{"c1", "p1", null, null, "OPEN", "Untitled conversation", "", 0, 0, false, 3, 10, 11, 12,
                            null, null, null, null, null, null, null, null};
    Conversation completed = base;
    // Zero is a real time and must differ from null, so a comparison that read an empty field as 0
    // would fail here.
    completed.completedAt = 0;
    EXPECT_NE(base, completed);
    Conversation pinned = base;
    pinned.pinned = true;
    EXPECT_NE(base, pinned);
    EXPECT_EQ(base, Conversation(base));
    // Equal rows must hash alike for hashed containers to find them. Rows that differ may still
    // share a hash, so nothing is asserted about those.
    EXPECT_EQ(base.hash(), Conversation(base).hash());
}

}  // namespace
}  // namespace corvane
