/*
 * Keeps the library's single account binding and collects the account ids found in the sync
 * tables. The static functions do the work on a given connection; the async forms run the same
 * code as database jobs, the write in a transaction. Optional names and ids are trimmed on the way
 * in, whereas account ids are trimmed only when the history is listed.
 */
#include "infrastructure/repositories/sync/library_sync_binding_repository.h"

#include "core/utils/text_normalizer.h"

namespace corvane {

namespace {

// "  Ann " becomes "Ann", while "   " becomes no value, so a blank text is never stored as a name.
std::optional<QString> trimmedOrNull(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    QString trimmed = TextNormalizer::trimmed(*text);
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(std::move(trimmed));
}

}  // namespace

std::optional<LibrarySyncBinding> LibrarySyncBindingRepository::readBinding(SqlConnection& connection)
{
    return connection.selectFirstRow<LibrarySyncBinding>(
        QStringLiteral("SELECT * FROM library_sync_binding WHERE binding_key = 'current_library'"));
}

// Every optional column is assigned, so binding again without an e-mail clears the one stored
// before.
void LibrarySyncBindingRepository::upsertBinding(SqlConnection& connection, const LibrarySyncBindingUpsert& binding)
{
    LibrarySyncBindingsCompanion row = LibrarySyncBindingsCompanion::insert(binding.accountId, binding.boundAt);
    row.accountName = trimmedOrNull(binding.accountName);
    row.userEmail = trimmedOrNull(binding.userEmail);
    row.userId = trimmedOrNull(binding.userId);
    connection.insertOnConflictUpdate(row);
}

// A sync_state row counts only when it shows progress: an applied commit above 0, a successful
// push or a finished bootstrap. The other three tables count by any row with an account id. UNION
// ALL may repeat ids, which the outer DISTINCT removes.
QStringList LibrarySyncBindingRepository::listHistoricalAccountIds(SqlConnection& connection)
{
    // SQLite's trim() knows only spaces; the blank check and the final trim
    // below use the same white space as every other text of the app.
    static const QString sql = QStringLiteral(
        "SELECT DISTINCT account_id FROM ("
        " SELECT account_id FROM sync_state"
        "  WHERE COALESCE(last_applied_commit_id, 0) > 0 OR last_successful_push_at IS NOT NULL"
        "   OR bootstrap_state = 'ready'"
        " UNION ALL SELECT account_id FROM entity_sync_meta"
        " UNION ALL SELECT account_id FROM pending_mutations"
        " UNION ALL SELECT account_id FROM conflict_staging"
        ") WHERE account_id IS NOT NULL ORDER BY account_id COLLATE NOCASE");
    QStringList ids;
    for (const SqlRow& row : connection.select(sql)) {
        const QString id = TextNormalizer::trimmed(row.text(QStringLiteral("account_id")));
        // SQL has dropped the NULLs, but an id made only of white space becomes empty just here.
        if (!id.isEmpty()) {
            ids << id;
        }
    }
    return ids;
}

QCoro::Task<std::optional<LibrarySyncBinding>> LibrarySyncBindingRepository::readBinding()
{
    return db_.execute([](SqlConnection& c) { return readBinding(c); });
}

QCoro::Task<> LibrarySyncBindingRepository::upsertBinding(LibrarySyncBindingUpsert binding)
{
    // The binding is captured by value, so the job does not depend on this call's parameter.
    return db_.transaction([binding](SqlConnection& c) { upsertBinding(c, binding); });
}

QCoro::Task<QStringList> LibrarySyncBindingRepository::listHistoricalAccountIds()
{
    return db_.execute([](SqlConnection& c) { return listHistoricalAccountIds(c); });
}

}  // namespace corvane
