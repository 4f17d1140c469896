/*
 * Derives display texts for the list read models, with fallbacks for missing or blank values, and
 * hashes the order record.
 */
#include "domain/models/conversation_summary.h"

#include "core/utils/text_normalizer.h"

#include <QtCore/QHash>

namespace corvane {

namespace {

// The using declaration is needed because the qHash overloads of this namespace hide the global
// ones, and a plain integer brings no namespace of its own to look in. An absent value hashes to a
// fixed number.
template<typename T>
size_t hashOptional(const std::optional<T>& value)
{
    using ::qHash;
    return value ? qHash(*value) : size_t(0x9e3779b9);
}

}  // namespace

QString ConversationSummary::explicitTitleOrFallback() const
{
    const QString title = TextNormalizer::trimmed(explicitTitle.value_or(QString()));
    return title.isEmpty() ? QStringLiteral("Untitled task") : title;
}

std::optional<QString> ConversationListOrderRecord::conflictCopyLabel() const
{
    // Either field alone marks a conflict copy.
    if (!conflictGroupId && !conflictOriginConversationId) {
        return std::nullopt;
    }
    // A missing device name and one of only spaces both end up empty and get the short label.
    const QString device = TextNormalizer::trimmed(conflictSourceDeviceName.value_or(QString()));
    return device.isEmpty() ? QStringLiteral("Conflict copy") : QStringLiteral("Conflict copy from ") + device;
}

size_t qHash(const ConversationListOrderRecord& r, size_t seed)
{
    using ::qHashMulti;
    // Covers the same fields as operator==. A field that equality ignores must not be added here,
    // or equal records could hash differently.
    return qHashMulti(seed, r.id, r.projectId, r.status, r.derivedTitle, r.taskNotes, r.previewText, r.createdAt,
                      r.updatedAt, r.lastActivityAt, hashOptional(r.completedAt), r.pinned, r.priority,
                      r.openDialogCount, r.dialogCount, hashOptional(r.conflictGroupId),
                      hashOptional(r.conflictOriginConversationId), hashOptional(r.conflictSourceDeviceId),
                      hashOptional(r.conflictSourceDeviceName), hashOptional(r.conflictCreatedAt),
                      hashOptional(r.conflictReason));
}

}  // namespace corvane
