/*
 * Turns staged sync conflicts into the cards of a list for QML. Each entry is rendered into
 * titles, paired meta lines and pretty-printed snapshots, and the result is cached by entry id.
 * setEntries replaces the rows and drops cached texts that no longer match; data fills the cache
 * again through textOf when a text role is read. The busy marks live in two id sets outside the
 * rows, so they outlast a new set of entries and change without rendering text again.
 */
#include "presentation/screens/sync_conflicts/sync_conflict_list_model.h"

#include "application/services/sync_conflict_service.h"
#include "core/utils/json.h"
#include "core/utils/time_utils.h"

namespace corvane {

namespace {

// A JSON object, else none (absent, blank, not JSON, not an object).
std::optional<OrderedJson> decodedObject(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    // Only JsonFormatError is swallowed, so a malformed snapshot costs the card one section and
    // not the whole card. An array such as [1,2] parses but still ends as none.
    try {
        OrderedJson value = parseJson(text->toUtf8());
        if (value.is_object()) {
            return value;
        }
    } catch (const JsonFormatError&) {
    }
    return std::nullopt;
}

QString pretty(const OrderedJson& value)
{
    return QString::fromUtf8(dumpJsonPretty(value));
}

// Needs both a boolean true under "unavailable" and this exact reason. The type checks run before
// each get, so the string "true" does not count, and an object with another reason is printed as
// an ordinary snapshot.
bool isWithheld(const OrderedJson& remote)
{
    const auto unavailable = remote.find("unavailable");
    const auto reason = remote.find("reason");
    return unavailable != remote.end() && unavailable->is_boolean() && unavailable->get<bool>()
           && reason != remote.end() && reason->is_string()
           && reason->get<std::string>() == "stale_row_version_from_push_result";
}

}  // namespace

QString syncConflictEntityLabel(SyncEntityType type)
{
    // There is no default case, so a compiler can warn when an enumerator is added without a
    // label; a value outside the cases gives an empty string.
    switch (type) {
    case SyncEntityType::project:
        return QStringLiteral("Project");
    case SyncEntityType::conversation:
        return QStringLiteral("Task");
    case SyncEntityType::dialog:
        return QStringLiteral("Prompt");
    case SyncEntityType::dialogVersion:
        return QStringLiteral("Prompt version");
    case SyncEntityType::tag:
        return QStringLiteral("Tag");
    case SyncEntityType::dialogTagLink:
        return QStringLiteral("Prompt tag link");
    case SyncEntityType::snippet:
        return QStringLiteral("Snippet");
    case SyncEntityType::attachment:
        return QStringLiteral("Attachment");
    }
    return QString();
}

QString syncConflictKindLabel(ConflictKind kind)
{
    switch (kind) {
    case ConflictKind::staleWrite:
        return QStringLiteral("Stale change");
    case ConflictKind::deleteConflict:
        return QStringLiteral("Delete alert");
    case ConflictKind::uniquenessConflict:
        return QStringLiteral("Duplicate data alert");
    case ConflictKind::remoteDeleted:
        return QStringLiteral("Remote item deleted");
    case ConflictKind::unknown:
        return QStringLiteral("Sync alert");
    }
    return QString();
}

SyncConflictCardText SyncConflictCardText::of(const ConflictStagingEntry& entry)
{
    SyncConflictCardText text;
    // Decided first, because the title, subtitle and explanation all choose their wording by it.
    text.repair = SyncConflictService::isAutoForkFallbackRepair(entry);
    text.title = text.repair ? QStringLiteral("Sync repair alert")
                             : syncConflictEntityLabel(entry.entityType) + QStringLiteral(" sync alert");
    text.subtitle = text.repair ? QStringLiteral("Automatic copy needs attention")
                                : syncConflictKindLabel(entry.conflictKind);
    // The two meta lists are parallel and must grow together, since a label belongs to the value
    // at the same position. An entry with an account and a row version has four pairs, one with
    // neither has two.
    text.metaLabels << QStringLiteral("Entity") << QStringLiteral("Detected");
    text.metaValues << toName(entry.entityType) + QLatin1Char(':') + entry.entityId
                    << formatTimestamp(entry.detectedAt);
    if (entry.accountId && !entry.accountId->isEmpty()) {
        text.metaLabels << QStringLiteral("Account");
        text.metaValues << *entry.accountId;
    }
    if (entry.remoteRowVersion) {
        text.metaLabels << QStringLiteral("Remote row version");
        text.metaValues << QString::number(*entry.remoteRowVersion);
    }
    const std::optional<OrderedJson> remote = decodedObject(entry.remoteSnapshotJson);
    // A withheld marker leaves remoteSnapshot empty, so it is not printed as though it were the
    // remote data.
    text.remoteWithheld = remote && isWithheld(*remote);
    if (remote && !text.remoteWithheld) {
        text.remoteSnapshot = pretty(*remote);
    }
    if (const std::optional<OrderedJson> local = decodedObject(entry.localSnapshotJson)) {
        text.localSnapshot = pretty(*local);
    }
    text.explanation =
        text.repair ? QStringLiteral("The app could not finish preserving this local work as an automatic copy. "
                                     "Conversation and prompt conflicts are normally kept as separate copies.")
                    : QStringLiteral("This alert records sync state that could not be handled automatically. "
                                     "Acknowledge clears only this local alert; it does not merge or repair data.");
    return text;
}

SyncConflictListModel::SyncConflictListModel(QObject* parent) : KeyedListModel(parent) {}

int SyncConflictListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The row must be in range, as nothing is checked here. The reference points into texts_ and holds
// only until that hash next changes.
const SyncConflictCardText& SyncConflictListModel::textOf(int row) const
{
    const ConflictStagingEntry& entry = rows_[size_t(row)].entry;
    auto it = texts_.find(entry.id);
    if (it == texts_.end()) {
        it = texts_.insert(entry.id, SyncConflictCardText::of(entry));
    }
    return *it;
}

QVariant SyncConflictListModel::data(const QModelIndex& index, int role) const
{
    // Also rejects an index of another model or past the last row; the unchecked rows_ access
    // below relies on it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = index.row();
    const QString& id = rows_[size_t(row)].entry.id;
    // Id and busy marks are answered before textOf, so the update setBusy announces parses and
    // prints no snapshot.
    switch (role) {
    case EntryIdRole:
        return id;
    case AcknowledgingRole:
        return acknowledging_.contains(id);
    case OpeningRole:
        return opening_.contains(id);
    default:
        break;
    }
    const SyncConflictCardText& text = textOf(row);
    switch (role) {
    case TitleRole:
        return text.title;
    case SubtitleRole:
        return text.subtitle;
    case MetaLabelsRole:
        return text.metaLabels;
    case MetaValuesRole:
        return text.metaValues;
    case RepairRole:
        return text.repair;
    case RemoteWithheldRole:
        return text.remoteWithheld;
    case RemoteSnapshotRole:
        return text.remoteSnapshot;
    case LocalSnapshotRole:
        return text.localSnapshot;
    case ExplanationRole:
        return text.explanation;
    default:
        return {};
    }
}

QHash<int, QByteArray> SyncConflictListModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {MetaLabelsRole, "metaLabels"},
            {MetaValuesRole, "metaValues"},
            {RepairRole, "repair"},
            {RemoteWithheldRole, "remoteWithheld"},
            {RemoteSnapshotRole, "remoteSnapshot"},
            {LocalSnapshotRole, "localSnapshot"},
            {ExplanationRole, "explanation"},
            {AcknowledgingRole, "acknowledging"},
            {OpeningRole, "opening"}};
}

void SyncConflictListModel::setEntries(std::vector<ConflictStagingEntry> entries)
{
    std::vector<Row> next;
    next.reserve(entries.size());
    QSet<QString> kept;
    for (ConflictStagingEntry& entry : entries) {
        // The id is copied before the move below, after which entry.id can no longer be relied on.
        kept.insert(entry.id);
        next.push_back({std::move(entry)});
    }
    // Staged again, an entry's text may differ: print it afresh.
    QHash<QString, const ConflictStagingEntry*> previous;
    // These pointers lead into rows_, so they must be used up before applyKeyedRows changes it.
    for (const Row& row : rows_) {
        previous.insert(row.entry.id, &row.entry);
    }
    // Say the rows held ids 1 and 2, and the new entries are a changed 1 and a new 3: this loop
    // drops the text of 1, the next drops that of 2, and 3 gets its text when first read.
    for (const Row& row : next) {
        const ConflictStagingEntry* old = previous.value(row.entry.id, nullptr);
        if (old && !(*old == row.entry)) {
            texts_.remove(row.entry.id);
        }
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        it = kept.contains(it.key()) ? std::next(it) : texts_.erase(it);
    }
    applyKeyedRows(*this, rows_, std::move(next), [](const Row& row) { return row.entry.id; });
}

// Gives a copy, so a caller can hold the entry across an await while setEntries replaces the rows.
std::optional<ConflictStagingEntry> SyncConflictListModel::entry(const QString& entryId) const
{
    for (const Row& row : rows_) {
        if (row.entry.id == entryId) {
            return row.entry;
        }
    }
    return std::nullopt;
}

void SyncConflictListModel::setBusy(const QSet<QString>& acknowledging, const QSet<QString>& opening)
{
    // The old marks are saved before being overwritten: a card whose mark was just cleared is in
    // neither new set and would otherwise go on showing as busy. With id 7 marked before and id 9
    // after, both rows are announced.
    const QSet<QString> before = acknowledging_ + opening_;
    acknowledging_ = acknowledging;
    opening_ = opening;
    const QSet<QString> touched = before + acknowledging_ + opening_;
    for (int i = 0; i < int(rows_.size()); ++i) {
        if (touched.contains(rows_[size_t(i)].entry.id)) {
            emit dataChanged(index(i), index(i), {AcknowledgingRole, OpeningRole});
        }
    }
}

}  // namespace corvane
