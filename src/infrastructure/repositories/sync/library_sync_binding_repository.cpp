#include "infrastructure/repositories/sync/library_sync_binding_repository.h"

namespace corvane {

std::optional<QString> LibrarySyncBindingRepository::boundAccountId(SqlConnection& connection)
{
    const auto row = connection.selectFirst(
        QStringLiteral("SELECT account_id FROM library_sync_binding WHERE binding_key = 'current_library';"));
    if (!row) {
        return std::nullopt;
    }
    const auto* text = std::get_if<QString>(&row->at(0));
    return text != nullptr ? *text : QString();
}

QCoro::Task<std::optional<QString>> LibrarySyncBindingRepository::boundAccountId()
{
    return db_.execute([](SqlConnection& connection) { return boundAccountId(connection); });
}

}  // namespace corvane
