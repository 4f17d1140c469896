// A real library file in a temporary folder, a manual clock and helpers that
// read the sync tables back for the repository tests.
#pragma once

#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/write_context.h"
#include "infrastructure/repositories/dialog_index_refresh.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace corvane::testing {

// The ids of a list of rows, in order.
template<typename T>
QStringList idsOf(const std::vector<T>& rows)
{
    QStringList result;
    for (const T& row : rows) {
        result << row.id;
    }
    return result;
}

class RepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("data.sqlite")), DialogIndexRefresh::upkeep());
        await(db->ready());
        clock.setMs(1'000'000);
    }
    void TearDown() override { db->close(); }

    // What the repositories under test write with: the test's ids and clock.
    WriteContext context() { return {&ids, &clock}; }

    void exec(const QString& sql, const SqlArgs& args = {}, const TableSet& changes = {})
    {
        await(db->transaction([sql, args, changes](SqlConnection& c) { c.execute(sql, args, changes); }));
    }

    // Lets every watched query re-run after the writes so far and delivers
    // the results: jobs run in order, and re-runs queue before later jobs.
    void settle()
    {
        await(db->execute([](SqlConnection&) {}));
        QCoreApplication::processEvents();
    }

    std::vector<PendingMutation> outbox()
    {
        return await(db->execute([](SqlConnection& c) {
            return c.selectRows<PendingMutation>(
                QStringLiteral("SELECT * FROM pending_mutations ORDER BY local_enqueue_seq"));
        }));
    }

    std::optional<EntitySyncMeta> meta(SyncEntityType type, const QString& id)
    {
        return await(db->execute([type, id](SqlConnection& c) -> std::optional<EntitySyncMeta> {
            auto rows = c.selectRows<EntitySyncMeta>(
                QStringLiteral("SELECT * FROM entity_sync_meta WHERE entity_type = ? AND entity_id = ?"),
                {toName(type), id});
            if (rows.empty()) {
                return std::nullopt;
            }
            return rows.front();
        }));
    }

    // Marks an entity as known to the server at a row version.
    void setKnownVersion(SyncEntityType type, const QString& id, qint64 version, const QString& accountId = {})
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO entity_sync_meta (entity_type, entity_id, account_id, "
                            "last_known_server_row_version, updated_at) VALUES (?, ?, ?, ?, 1)"),
             {toName(type), id, accountId.isEmpty() ? SqlValue() : SqlValue(accountId), version},
             {QStringLiteral("entity_sync_meta")});
    }

    void setPendingDelete(SyncEntityType type, const QString& id, bool pendingDelete)
    {
        exec(QStringLiteral("INSERT INTO entity_sync_meta (entity_type, entity_id, pending_delete, updated_at) "
                            "VALUES (?, ?, ?, 1) ON CONFLICT (entity_type, entity_id) "
                            "DO UPDATE SET pending_delete = excluded.pending_delete"),
             {toName(type), id, sqlBool(pendingDelete)}, {QStringLiteral("entity_sync_meta")});
    }

    QTemporaryDir dir;
    ManualClock clock;
    IdGenerator ids;
    std::unique_ptr<AppDatabase> db;
};

}  // namespace corvane::testing
