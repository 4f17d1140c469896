/*
 * Covers both directions of a sync push: outbox rows become request mutations and a request body,
 * and the server's JSON becomes SyncPushMutationResult values. Requests are built by
 * fromOutboxRow, which parses the stored changed fields, adapts them for the entity type and fills
 * in the account and device. Most expectations compare serialised text, so key order and written
 * nulls count as part of the format. Bad input in either direction must surface as
 * JsonFormatError.
 */
#include "infrastructure/repositories/sync/sync_push_records.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Leaves the account, device, base version and dependency unset. The tests rely on that to see the
// fallback identity and the nulls, and set those members themselves when they need values.
PendingMutation outboxRow(SyncEntityType type, PendingMutationOperation operation, const QString& fields)
{
    PendingMutation row;
    row.clientMutationId = QStringLiteral("m-1");
    row.entityType = type;
    row.entityId = QStringLiteral("e-1");
    row.operation = operation;
    row.changedFieldsJson = fields;
    row.localEnqueueSeq = 4;
    return row;
}

// Serialises to text so that a comparison also notices reordered or omitted keys, which comparing
// single members would not.
QString bodyOf(const SyncPushMutationRequest& request)
{
    return QString::fromUtf8(dumpJson(request.toJson()));
}

// Returns "<read>" if parsing succeeds, so a malformed case that is accepted shows up as a plain
// text mismatch.
QString formatErrorOf(const char* json)
{
    try {
        SyncPushMutationResult::fromJson(parseJson(QByteArray(json)));
    } catch (const JsonFormatError& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<read>");
}

}  // namespace

TEST(SyncPushRecords, RequestCarriesThePushIdentityWhenTheRowHasNoneAndWritesEveryNull)
{
    const PendingMutation row =
        outboxRow(SyncEntityType::snippet, PendingMutationOperation::create, QStringLiteral(R"({"title":"T","content":"C"})"));
    // The row has no identity of its own, so the two arguments supply it. Unset members are still
    // written, as null, and not left out.
    EXPECT_EQ(bodyOf(SyncPushMutationRequest::fromOutboxRow(row, QStringLiteral("acct"), QStringLiteral("dev"))),
              QStringLiteral(R"({"clientMutationId":"m-1","accountId":"acct","deviceId":"dev","entityType":"snippet",)"
                             R"("entityId":"e-1","operation":"create","changedFields":{"title":"T","content":"C"},)"
                             R"("baseRowVersion":null,"dependencyMutationId":null,"localEnqueueSeq":4})"));

    // Here the row has its own account and device, and these win over the arguments "acct" and
    // "dev". A mutation therefore stays with the identity it was queued under.
    PendingMutation own = outboxRow(SyncEntityType::dialog, PendingMutationOperation::update, QStringLiteral("{}"));
    own.accountId = QStringLiteral("row-acct");
    own.deviceId = QStringLiteral("row-dev");
    own.baseRowVersion = 12;
    own.dependencyMutationId = QStringLiteral("m-0");
    EXPECT_EQ(bodyOf(SyncPushMutationRequest::fromOutboxRow(own, QStringLiteral("acct"), QStringLiteral("dev"))),
              QStringLiteral(R"({"clientMutationId":"m-1","accountId":"row-acct","deviceId":"row-dev",)"
                             R"("entityType":"dialog","entityId":"e-1","operation":"update","changedFields":{},)"
                             R"("baseRowVersion":12,"dependencyMutationId":"m-0","localEnqueueSeq":4})"));
}

TEST(SyncPushRecords, ChangedFieldsAreNormalisedOnlyForTasks)
{
    // After trimming, 254 letters are followed by an emoji of two UTF-16 units, which fills units
    // 255 and 256. The limit of 255 falls inside the pair, so the whole emoji goes along with the
    // tail and 254 letters remain, as in cutName.
    const QString longName = QStringLiteral(" ") + QString(254, QLatin1Char('d')) + QString::fromUtf8("\xF0\x9F\x98\x80") +
                             QStringLiteral("tail ");
    const QString cutName = QString(254, QLatin1Char('d'));
    struct Case {
        const char* name;
        SyncEntityType type;
        PendingMutationOperation operation;
        QString stored;
        QString sent;
    };
    // Only conversation rows are rewritten. The project id project_no_project becomes null, and
    // the conflict keys are kept only on a create whose conflictGroupId is not null; otherwise the
    // keys disappear and are not sent as null. An update loses them even with group "g", while its
    // updatedAt passes through. The dialog case holds the same special values and must come out
    // untouched.
    const std::vector<Case> cases = {
        {"task create in the default project, no conflict metadata", SyncEntityType::conversation,
         PendingMutationOperation::create,
         R"({"projectId":"project_no_project","title":"A","conflictGroupId":null,"conflictReason":null})",
         R"({"projectId":null,"title":"A"})"},
        {"task update never sends conflict metadata", SyncEntityType::conversation,
         PendingMutationOperation::update, R"({"title":"B","conflictGroupId":"g","updatedAt":5})",
         R"({"title":"B","updatedAt":5})"},
        {"conflict copy create keeps its metadata, device name normalised", SyncEntityType::conversation,
         PendingMutationOperation::create,
         QStringLiteral(R"({"projectId":"p","conflictGroupId":"g","conflictSourceDeviceName":")") + longName +
             QStringLiteral(R"("})"),
         QStringLiteral(R"({"projectId":"p","conflictGroupId":"g","conflictSourceDeviceName":")") + cutName +
             QStringLiteral(R"("})")},
        {"a non-text device name is sent as null", SyncEntityType::conversation, PendingMutationOperation::create,
         R"({"conflictGroupId":"g","conflictSourceDeviceName":7})",
         R"({"conflictGroupId":"g","conflictSourceDeviceName":null})"},
        {"prompts are sent as stored", SyncEntityType::dialog, PendingMutationOperation::update,
         R"({"projectId":"project_no_project","conflictGroupId":"g"})",
         R"({"projectId":"project_no_project","conflictGroupId":"g"})"},
    };
    for (const Case& c : cases) {
        const SyncPushMutationRequest request = SyncPushMutationRequest::fromOutboxRow(
            outboxRow(c.type, c.operation, c.stored), QStringLiteral("a"), QStringLiteral("d"));
        // The changed fields are checked on the request itself, apart from the envelope around
        // them; the case name tells which rule failed.
        EXPECT_EQ(QString::fromUtf8(dumpJson(request.changedFields)), c.sent) << c.name;
    }
}

TEST(SyncPushRecords, DeviceNameCutNeverSplitsASurrogatePair)
{
    // One character outside the basic plane, which QString stores as two units. The limit counts
    // units, so this string has length 2.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // A name that is blank after trimming counts as no name at all, not as an empty string.
    EXPECT_EQ(normalizeConflictSourceDeviceName(QStringLiteral("  \t ")), std::nullopt);
    EXPECT_EQ(normalizeConflictSourceDeviceName(QStringLiteral(" Mac ")), QStringLiteral("Mac"));
    // 256 units of plain letters lose just the last one, which fixes the limit at 255 before the
    // pairs come into play.
    EXPECT_EQ(normalizeConflictSourceDeviceName(QString(255, QLatin1Char('x')) + QStringLiteral("y")),
              QString(255, QLatin1Char('x')));
    // The pair at units 254-255 (1-based) would be cut in half: both go.
    EXPECT_EQ(normalizeConflictSourceDeviceName(QString(254, QLatin1Char('x')) + smile), QString(254, QLatin1Char('x')));
    // A pair ending exactly at unit 255 stays whole.
    EXPECT_EQ(normalizeConflictSourceDeviceName(QString(253, QLatin1Char('x')) + smile + QStringLiteral("z")),
              QString(253, QLatin1Char('x')) + smile);
}

TEST(SyncPushRecords, UnreadableStoredFieldsAreAFormatError)
{
    // The first and last are valid JSON but not objects, and the middle one is cut off. All three
    // must give the same exception type, already while the request is being built, so that no body
    // is produced from them.
    for (const char* stored : {"[1,2]", "{\"title\":", "\"text\""}) {
        EXPECT_THROW(SyncPushMutationRequest::fromOutboxRow(
                         outboxRow(SyncEntityType::project, PendingMutationOperation::create, QString::fromUtf8(stored)),
                         QStringLiteral("a"), QStringLiteral("d")),
                     JsonFormatError)
            << stored;
    }
}

TEST(SyncPushRecords, RequestBodyKeepsTheProtocolOrder)
{
    const PendingMutation row =
        outboxRow(SyncEntityType::project, PendingMutationOperation::deleteEntity, QStringLiteral(R"({"deletedAt":9})"));
    SyncPushMutationRequest request = SyncPushMutationRequest::fromOutboxRow(row, QStringLiteral("a"), QStringLiteral("d"));
    // Set after building, because the row had no base version; the nested mutation then carries a
    // real number.
    request.baseRowVersion = 3;
    // The expected text embeds bodyOf(request), so a mutation in the list must look exactly as it
    // does when serialised alone. The version and generation come before the mutations.
    EXPECT_EQ(QString::fromUtf8(dumpJson(syncPushRequestBody(QStringLiteral("gen-1"), {request}))),
              QStringLiteral(R"({"syncProtocolVersion":2,"syncGenerationId":"gen-1","mutations":[)") + bodyOf(request) +
                  QStringLiteral("]}"));
    // With nothing to push, the list is written as [] and the key is still present.
    EXPECT_EQ(QString::fromUtf8(dumpJson(syncPushRequestBody(QStringLiteral("g"), {}))),
              QStringLiteral(R"({"syncProtocolVersion":2,"syncGenerationId":"g","mutations":[]})"));
}

TEST(SyncPushRecords, ResultsAreReadWithTheirOptionalFields)
{
    // resolvedRowVersion is sent as 7.0 and must read as the integer 7. An explicit null, as for
    // retryAfterAt, gives the same empty optional as a key that is absent in the next result.
    const SyncPushMutationResult full = SyncPushMutationResult::fromJson(parseJson(QByteArray(
        R"({"status":"permanentFailure","clientMutationId":"m-1","resolvedRowVersion":7.0,"retryAfterAt":null,)"
        R"("errorCode":"stale_row_version","errorMessage":"Stale","remoteSnapshot":{"rowVersion":7,"deletedAt":null}})")));
    EXPECT_EQ(full.status, SyncPushMutationResultStatus::permanentFailure);
    EXPECT_EQ(full.clientMutationId, QStringLiteral("m-1"));
    EXPECT_EQ(full.resolvedRowVersion, 7);
    EXPECT_EQ(full.retryAfterAt, std::nullopt);
    EXPECT_EQ(full.errorCode, QStringLiteral("stale_row_version"));
    EXPECT_EQ(full.errorMessage, QStringLiteral("Stale"));
    // Stops the test here if the snapshot is empty, since the next line dereferences it.
    ASSERT_TRUE(full.remoteSnapshot);
    EXPECT_EQ((*full.remoteSnapshot)["rowVersion"], 7);

    const SyncPushMutationResult bare = SyncPushMutationResult::fromJson(
        parseJson(QByteArray(R"({"status":"retryableFailure","clientMutationId":"m-2","retryAfterAt":1700,"remoteSnapshot":[1]})")));
    EXPECT_EQ(bare.status, SyncPushMutationResultStatus::retryableFailure);
    EXPECT_EQ(bare.retryAfterAt, 1700);
    EXPECT_EQ(bare.resolvedRowVersion, std::nullopt);
    EXPECT_EQ(bare.errorCode, std::nullopt);
    EXPECT_EQ(bare.remoteSnapshot, std::nullopt);  // a list is no snapshot, and no error
}

TEST(SyncPushRecords, MalformedResultsFailWithTheirReadingMessage)
{
    struct Case {
        const char* json;
        const char* message;
    };
    // Each case has a single defect, so the message can be tied to one field. The optional fields
    // accept absence or null but not another type: the text "7" is no integer here, even though
    // the timestamp reader for pulled fields accepts digits in quotes. An unknown status is
    // reported with its value, unlike a missing one, which is reported as a wrong type.
    const std::vector<Case> cases = {
        {R"([1])", "sync push response results must contain JSON objects."},
        {R"({"clientMutationId":"m"})", R"(sync push field "status" must be a string.)"},
        {R"({"status":"ok","clientMutationId":"m"})", "Unsupported sync push result status: ok"},
        {R"({"status":"success","clientMutationId":5})", R"(sync push field "clientMutationId" must be a string.)"},
        {R"({"status":"success","clientMutationId":"m","resolvedRowVersion":"7"})",
         R"(sync push field "resolvedRowVersion" must be an integer or null.)"},
        {R"({"status":"success","clientMutationId":"m","retryAfterAt":1.5})",
         R"(sync push field "retryAfterAt" must be an integer or null.)"},
        {R"({"status":"success","clientMutationId":"m","errorCode":404})",
         R"(sync push field "errorCode" must be a string or null.)"},
        {R"({"status":"success","clientMutationId":"m","errorMessage":{}})",
         R"(sync push field "errorMessage" must be a string or null.)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatErrorOf(c.json), QString::fromUtf8(c.message)) << c.json;
    }
}
