// Installations of the app signed in to one account of the test cloud peer,
// on one fake clock: the laptop and the desktop from the start, more when a
// test adds them, each with its workspace scope made on first use. The
// set-up the sync tests between devices share, with what they read back to
// compare: a library's visible content and the peer's.
#pragma once

#include "app/workspace_scope.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/app_logger.h"
#include "infrastructure/database/sql_connection.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/sync_device.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace corvane {
class ConversationEditorService;
}

namespace corvane::testing {

// One library's live content (what a person sees) as comparable rows.
struct SyncedContent {
    // id -> (title, origin task, source device)
    std::map<QString, std::tuple<QString, QString, QString>> tasks;
    // id -> (task, draft)
    std::map<QString, std::pair<QString, QString>> prompts;
    // id -> content
    std::map<QString, QString> snippets;
    bool operator==(const SyncedContent&) const = default;
};

void PrintTo(const SyncedContent& content, std::ostream* out);

class SyncDevicesTest : public ::testing::Test {
public:
    static inline const QString kEmail = QStringLiteral("ada@example.com");
    static inline const QString kPassword = QStringLiteral("analytical engine 1843");

    SyncDevicesTest();
    ~SyncDevicesTest() override;

    // One more installation on the same peer, in a folder of its own.
    SyncDevice& addDevice(const QString& name);

    WorkspaceScope& workspaceOf(SyncDevice& device);
    ConversationEditorService& editor(SyncDevice& device);
    // What the workspace's "Sync now" shows.
    std::string syncNow(SyncDevice& device);
    // Signs in and runs the sync that follows a sign-in; a run that fails is
    // a failure of the test.
    SyncOrchestratorResultDisposition signInAndRun(SyncDevice& device);
    qint64 waitingRows(SyncDevice& device);
    std::vector<SqlRow> select(SyncDevice& device, const QString& sql);
    QString accountId() const;

    // Live rows only: pending deletes are hidden, as from a person.
    SyncedContent contentOf(SyncDevice& device);
    // The peer's entities that are not deleted.
    SyncedContent contentOfPeer();

    ManualClock clock;
    FakeTimerFactory timers;
    CloudPeer peer;
    QTemporaryDir dir;
    AppLogger logger;
    SyncDevice laptop;
    SyncDevice desktop;

private:
    std::vector<std::unique_ptr<SyncDevice>> added_;
    // Last, so the workspaces go before the devices they stand on.
    std::map<SyncDevice*, std::unique_ptr<WorkspaceScope>> workspaces_;
};

}  // namespace corvane::testing
