/*
 * Puts a laptop and a desktop on one peer with a shared clock and timers, and gives tests short
 * calls to edit, sync and compare them. Work on a device goes through workspaceOf, which builds
 * its workspace once and keeps it, while signInAndRun drives the storage scope's orchestrator
 * directly. contentOf reads a device's database and contentOfPeer the account's entities. Both
 * give the same SyncedContent shape, so a test can compare any two sides with one equality check.
 */
#include "support/sync_devices_fixture.h"

#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/manual_sync_outcome.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "presentation/screens/drawer/manual_sync_messages.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "support/test_helpers.h"

namespace corvane::testing {

// GoogleTest finds this by argument-dependent lookup and calls it when a comparison fails, so the
// message shows both sides row by row. Each entry starts with a newline to stand on its own line.
void PrintTo(const SyncedContent& content, std::ostream* out)
{
    for (const auto& [id, task] : content.tasks) {
        *out << "\n  task " << id.toStdString() << " '" << std::get<0>(task).toStdString() << "' origin="
             << std::get<1>(task).toStdString() << " source=" << std::get<2>(task).toStdString();
    }
    for (const auto& [id, prompt] : content.prompts) {
        *out << "\n  prompt " << id.toStdString() << " of " << prompt.first.toStdString() << " '"
             << prompt.second.toStdString() << "'";
    }
    for (const auto& [id, text] : content.snippets) {
        *out << "\n  snippet " << id.toStdString() << " '" << text.toStdString() << "'";
    }
}

SyncDevicesTest::SyncDevicesTest()
    : timers(clock),
      peer(timers, clock),
      logger([] { return nullptr; }, clock, [](const QString&) {}),
      laptop(dir.filePath(QStringLiteral("laptop")), peer, clock, timers, logger),
      desktop(dir.filePath(QStringLiteral("desktop")), peer, clock, timers, logger)
{
    // The devices have no address yet at this point. They ask the peer for its endpoints in
    // open(), so starting it here is early enough.
    peer.start();
}

SyncDevicesTest::~SyncDevicesTest()
{
    // Workspaces are built on the devices' storage scopes, so they must go before the members that
    // own those scopes are destroyed.
    workspaces_.clear();
}

SyncDevice& SyncDevicesTest::addDevice(const QString& name)
{
    // Held by pointer, so references returned earlier stay good when added_ grows; workspaces_
    // also uses the device's address as its key.
    added_.push_back(std::make_unique<SyncDevice>(dir.filePath(name), peer, clock, timers, logger));
    return *added_.back();
}

WorkspaceScope& SyncDevicesTest::workspaceOf(SyncDevice& device)
{
    // A reference into the map, so filling the slot below stores the workspace. It is tied to the
    // storage scope of that moment, which device.open() destroys.
    std::unique_ptr<WorkspaceScope>& slot = workspaces_[&device];
    if (!slot) {
        slot = std::make_unique<WorkspaceScope>(device.storage());
        // Awaited once, when the workspace is made, so callers of editor() get a service that has
        // been initialized.
        await(slot->conversationEditorService().initialize());
    }
    return *slot;
}

ConversationEditorService& SyncDevicesTest::editor(SyncDevice& device)
{
    return workspaceOf(device).conversationEditorService();
}

std::string SyncDevicesTest::syncNow(SyncDevice& device)
{
    const ManualSyncOutcome outcome = await(workspaceOf(device).manualSyncService()->syncNow());
    // Returns the text made for the user, so tests check the wording along with the outcome.
    return manualSyncOutcomeMessage(outcome).toStdString();
}

SyncOrchestratorResultDisposition SyncDevicesTest::signInAndRun(SyncDevice& device)
{
    device.signIn(kEmail, kPassword);
    const SyncOrchestratorRequest request{.trigger = SyncOrchestratorTrigger::postAuth};
    const SyncOrchestratorRunResult result = await(device.storage().syncOrchestrator().run(request));
    // EXPECT, not ASSERT: a failure is recorded with its message, and the disposition still
    // reaches the caller.
    EXPECT_TRUE(result.errorMessage().isEmpty()) << result.errorMessage().toStdString();
    return result.disposition;
}

qint64 SyncDevicesTest::waitingRows(SyncDevice& device)
{
    return await(device.storage().database().execute(&PendingMutationRepository::countPendingOutboxMutations));
}

std::vector<SqlRow> SyncDevicesTest::select(SyncDevice& device, const QString& sql)
{
    // The query is captured by copy, so the lambda does not lean on the caller's string.
    return await(device.storage().database().execute([sql](SqlConnection& c) { return c.select(sql); }));
}

QString SyncDevicesTest::accountId() const
{
    // The account has to exist on the peer first; signInAndRun makes it through signIn.
    // contentOfPeer depends on this as well.
    return peer.account(kEmail)->accountId;
}

SyncedContent SyncDevicesTest::contentOf(SyncDevice& device)
{
    SyncedContent content;
    // A task whose deletion is still waiting to be sent keeps its row, marked with pending_delete
    // = 1. Leaving it out makes the device agree with the peer, where contentOfPeer skips entities
    // that have a deletedAtMs.
    for (const SqlRow& row : select(device, QStringLiteral(
             "SELECT id, title, conflict_origin_conversation_id AS origin, conflict_source_device_id AS source "
             "FROM conversations c WHERE NOT EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = "
             "'conversation' AND m.entity_id = c.id AND m.pending_delete = 1)"))) {
        // A null title, origin or source becomes an empty string, the same value contentOfPeer
        // gives for a missing field. A task that is no conflict copy thus compares equal on both
        // sides.
        content.tasks[row.text(QStringLiteral("id"))] = {row.textOrNull(QStringLiteral("title")).value_or(QString()),
                                                         row.textOrNull(QStringLiteral("origin")).value_or(QString()),
                                                         row.textOrNull(QStringLiteral("source")).value_or(QString())};
    }
    // Prompts are rows of dialogs, kept as the pair of conversation id and draft text. The order
    // must match the pair built from the peer's snapshot.
    for (const SqlRow& row : select(device, QStringLiteral(
             "SELECT id, conversation_id, draft_text FROM dialogs d WHERE NOT EXISTS (SELECT 1 FROM "
             "entity_sync_meta m WHERE m.entity_type = 'dialog' AND m.entity_id = d.id AND m.pending_delete = 1)"))) {
        content.prompts[row.text(QStringLiteral("id"))] = {row.text(QStringLiteral("conversation_id")),
                                                           row.text(QStringLiteral("draft_text"))};
    }
    for (const SqlRow& row : select(device, QStringLiteral("SELECT id, content FROM snippets"))) {
        content.snippets[row.text(QStringLiteral("id"))] = row.text(QStringLiteral("content"));
    }
    return content;
}

SyncedContent SyncDevicesTest::contentOfPeer()
{
    SyncedContent content;
    const PeerSyncAccount* account = peer.sync().findAccount(accountId());
    // With no sync data for the account yet the result is empty, which equals that of a device
    // without any rows.
    if (!account) {
        return content;
    }
    for (const auto& [key, entity] : account->entities) {
        if (entity.deletedAtMs) {
            continue;
        }
        // A field that is missing, null or not a string reads as empty.
        const auto text = [&](const char* field) {
            const auto it = entity.snapshot.find(field);
            return it != entity.snapshot.end() && it->is_string() ? fromJsonString(*it) : QString();
        };
        // The key is the entity's type and then its id. Types other than these three are passed
        // over, so they do not affect a comparison.
        if (key.first == QLatin1String("conversation")) {
            content.tasks[key.second] = {text("title"), text("conflictOriginConversationId"),
                                         text("conflictSourceDeviceId")};
        } else if (key.first == QLatin1String("dialog")) {
            content.prompts[key.second] = {text("conversationId"), text("draftText")};
        } else if (key.first == QLatin1String("snippet")) {
            content.snippets[key.second] = text("content");
        }
    }
    return content;
}

}  // namespace corvane::testing
