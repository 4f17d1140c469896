/*
 * Lets a user pick tags in a dialog and shows the prompts that match them. A watched tag query
 * feeds the chips, while a changed filter text or a toggled chip starts a detached result query
 * whose answer lands in shown_ and from there in the results model. A generation counter lets only
 * the latest query publish, so answers that come back out of order cannot replace newer ones.
 * Choosing a row finishes the dialog with a small map, which the awaiting function turns back into
 * a result that carries ids only.
 */
#include "presentation/screens/search/tag_search_sheet.h"

#include "core/utils/detached_task.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/tag_repository.h"

#include <QtCore/QVariantMap>

namespace corvane {

namespace {

// Keys of the map that chooseResult writes and resultFrom reads, so both sides must go through
// these names.
const QString kConversationId = QStringLiteral("conversationId");
const QString kDialogId = QStringLiteral("dialogId");

}  // namespace

int TagSearchChipsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TagSearchChipsModel::data(const QModelIndex& index, int role) const
{
    // The list is flat: an index that is invalid, out of range or has a parent is turned away
    // before its row is used as a subscript.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TagSearchChipRow& row = rows_[size_t(index.row())];
    switch (role) {
    case ChipIdRole: return row.id;
    case ChipLabelRole: return row.label;
    case ChipSelectedRole: return row.selected;
    default: return {};
    }
}

QHash<int, QByteArray> TagSearchChipsModel::roleNames() const
{
    return {{ChipIdRole, "chipId"}, {ChipLabelRole, "chipLabel"}, {ChipSelectedRole, "chipSelected"}};
}

void TagSearchChipsModel::setRows(std::vector<TagSearchChipRow> next)
{
    // The tag id alone identifies a chip, so a renamed or toggled tag is the same row with new
    // content.
    applyKeyedRows(*this, rows_, std::move(next), [](const TagSearchChipRow& r) { return r.id; });
}

int TagSearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TagSearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case ResultKeyRole: return row.key;
    case ResultTitleRole: return row.result.title;
    case ResultPreviewRole: return TextNormalizer::normalizeComparableText(row.result.preview);
    case ResultStatusRole: return row.result.status;
    case ResultProjectNameRole: return row.result.projectName;
    default: return {};
    }
}

QHash<int, QByteArray> TagSearchResultsModel::roleNames() const
{
    return {{ResultKeyRole, "resultKey"},
            {ResultTitleRole, "resultTitle"},
            {ResultPreviewRole, "resultPreview"},
            {ResultStatusRole, "resultStatus"},
            {ResultProjectNameRole, "resultProjectName"}};
}

// Works out each stable key once and stores it beside its result, so that matching rows and
// reading the key role do not build it again.
void TagSearchResultsModel::setRows(const std::vector<DialogSearchResult>& next)
{
    std::vector<Row> rows;
    rows.reserve(next.size());
    for (const DialogSearchResult& result : next) {
        rows.push_back(Row{result.stableKey(), result});
    }
    applyKeyedRows(*this, rows_, std::move(rows), [](const Row& r) { return r.key; });
}

TagSearchSheetRequest::TagSearchSheetRequest(TagSearchSheetOptions options)
    : WorkspaceDialogRequest(Kind::TagSearch, kDialogKey, QStringLiteral("Search by tags"), QString(), {}),
      options_(std::move(options))
{
    watchTags();
}

TagSearchSheetRequest::~TagSearchSheetRequest() = default;

// Replaces the tag watch with one for the current filter text. The old tags_ stay until the new
// watch reports, so the chips do not go blank between keystrokes.
void TagSearchSheetRequest::watchTags()
{
    // Destroying the old watch also ends its connections, so a late answer for the former filter
    // cannot reach tags_.
    tagsWatch_.reset();
    if (!options_.tags) {
        return;
    }
    tagsWatch_ = options_.tags->watchActiveTags(options_.projectId, filterText_);
    // The lambda reads the watch it is connected to, not whichever one tagsWatch_ holds by then.
    connect(tagsWatch_.get(), &WatchedQueryBase::changed, this, [this, watch = tagsWatch_.get()] {
        tags_ = watch->value();
        tagsFailed_ = false;
        syncChips();
    });
    // A failure empties the chips but leaves selected_ alone, so the picks show again once tags
    // load.
    connect(tagsWatch_.get(), &WatchedQueryBase::failed, this, [this] {
        tags_.clear();
        tagsFailed_ = true;
        syncChips();
    });
}

// Must run after a change of tags_ or of selected_, as the chips are built from both. A picked tag
// that the filter hides has no chip, yet it stays in selected_ and still counts in the query.
void TagSearchSheetRequest::syncChips()
{
    std::vector<TagSearchChipRow> rows;
    rows.reserve(tags_.size());
    for (const Tag& tag : tags_) {
        rows.push_back({.id = tag.id, .label = QStringLiteral("#") + tag.name, .selected = selected_.contains(tag.id)});
    }
    chips_->setRows(std::move(rows));
    emit tagsChanged();
}

QVariantList TagSearchSheetRequest::tags() const
{
    QVariantList list;
    for (const Tag& tag : tags_) {
        list.append(QVariantMap{{QStringLiteral("id"), tag.id},
                                {QStringLiteral("label"), QStringLiteral("#") + tag.name},
                                {QStringLiteral("selected"), selected_.contains(tag.id)}});
    }
    return list;
}

QString TagSearchSheetRequest::tagsMessage() const
{
    // Tested first because a failure also empties tags_, which would otherwise read as having no
    // tags.
    if (tagsFailed_) {
        return QStringLiteral("Could not load tags.");
    }
    if (!tags_.empty()) {
        return QString();
    }
    return filterText_.trimmed().isEmpty() ? QStringLiteral("No tags with prompts in this scope.")
                                           : QStringLiteral("No tags match the current filter.");
}

QString TagSearchSheetRequest::resultsMessage() const
{
    if (resultsState_ == QLatin1String("hint")) {
        return QStringLiteral("Select tags to start searching.");
    }
    if (resultsState_ == QLatin1String("error")) {
        return QStringLiteral("Could not search by tags.");
    }
    if (resultsState_ == QLatin1String("empty")) {
        return statusFilterRemoved_ ? QStringLiteral("No prompts match the selected tags and status filter.")
                                    : QStringLiteral("No prompts match all selected tags.");
    }
    return QString();
}

QVariantList TagSearchSheetRequest::results() const
{
    QVariantList list;
    for (const DialogSearchResult& result : shown_) {
        list.append(QVariantMap{{QStringLiteral("key"), result.stableKey()},
                                {QStringLiteral("title"), result.title},
                                {QStringLiteral("preview"), TextNormalizer::normalizeComparableText(result.preview)},
                                {QStringLiteral("status"), result.status},
                                {QStringLiteral("projectName"), result.projectName}});
    }
    return list;
}

// Publishes the state and shown_ together. Callers set shown_ and the flags first, since the
// signal makes readers fetch the state and its message at once.
void TagSearchSheetRequest::setResultsState(const QString& state)
{
    resultsState_ = state;
    resultsModel_->setRows(shown_);
    emit resultsChanged();
}

void TagSearchSheetRequest::setFilterText(const QString& text)
{
    if (isFinished() || text == filterText_) {
        return;
    }
    filterText_ = text;
    watchTags();
    // The tags are still the old ones here, but tagsMessage depends on the filter text, so its
    // change has to be signalled.
    syncChips();
    requery();
}

void TagSearchSheetRequest::toggleTag(const QString& tagId)
{
    if (isFinished()) {
        return;
    }
    // removeOne tells whether the id was there, so a picked tag is dropped, an unpicked one is
    // added, and no id is held twice.
    if (!selected_.removeOne(tagId)) {
        selected_.append(tagId);
    }
    syncChips();
    requery();
}

void TagSearchSheetRequest::requery()
{
    runDetached(query(), QStringLiteral("tag search"));
}

QCoro::Task<> TagSearchSheetRequest::query()
{
    // Raised even when nothing is picked, so clearing the last tag also voids a query in flight.
    // With two quick picks the queries hold 1 and 2; when the first answers, generation_ is 2 and
    // it is dropped.
    const quint64 generation = ++generation_;
    if (selected_.isEmpty() || !options_.search) {
        shown_.clear();
        resultsArrived_ = false;
        setResultsState(QStringLiteral("hint"));
        co_return;
    }
    // Earlier results stay until this query's arrive.
    if (!resultsArrived_ || resultsState_ != QLatin1String("results")) {
        // Also reached from "empty", where an answer did arrive but left no rows to keep on view.
        setResultsState(QStringLiteral("loading"));
    }
    // Taken before the wait, because the sheet may be destroyed during it; afterwards the token is
    // tested before any member is touched.
    const LifetimeToken alive = guard_.token();
    SearchRepository* search = options_.search;
    std::vector<DialogSearchResult> found;
    bool failed = false;
    try {
        found = co_await search->searchDialogsByTagIds(selected_, options_.projectId);
    } catch (const std::exception&) {
        // Only noted here: the error state is set after the staleness test, so the failure of an
        // outdated query changes nothing.
        failed = true;
    }
    // A closed sheet, or a newer query: this answer is dropped.
    if (!alive || isFinished() || generation != generation_) {
        co_return;
    }
    if (failed) {
        shown_.clear();
        resultsArrived_ = false;
        setResultsState(QStringLiteral("error"));
        co_return;
    }
    resultsArrived_ = true;
    statusFilterRemoved_ = false;
    if (!options_.statusFilter.areAllSelected()) {
        const qsizetype before = qsizetype(found.size());
        std::erase_if(found, [this](const DialogSearchResult& r) { return !options_.statusFilter.isSelected(r.status); });
        // Tells that the tag search found something before filtering, not that a row was removed.
        // It is read only when nothing is left: 3 found and 3 erased blames the status filter, 0
        // found does not.
        statusFilterRemoved_ = before > 0;
    }
    shown_ = std::move(found);
    setResultsState(shown_.empty() ? QStringLiteral("empty") : QStringLiteral("results"));
}

void TagSearchSheetRequest::chooseResult(int index)
{
    if (isFinished() || index < 0 || index >= int(shown_.size())) {
        return;
    }
    const DialogSearchResult& result = shown_[size_t(index)];
    // A result without a prompt is written with an empty dialog id, which resultFrom reads back as
    // none.
    finish(QVariantMap{{kConversationId, result.conversationId}, {kDialogId, result.dialogId.value_or(QString())}});
}

// Restores the two ids only; title, preview and the other fields keep their defaults.
std::optional<DialogSearchResult> TagSearchSheetRequest::resultFrom(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    // Covers a value that is not a map as well, since toMap then gives an empty one.
    if (!map.contains(kConversationId)) {
        return std::nullopt;
    }
    DialogSearchResult result;
    result.conversationId = map.value(kConversationId).toString();
    const QString dialogId = map.value(kDialogId).toString();
    if (!dialogId.isEmpty()) {
        result.dialogId = dialogId;
    }
    return result;
}

QCoro::Task<std::optional<DialogSearchResult>> showTagSearchSheet(WorkspaceDialogHost* host,
                                                                  TagSearchSheetOptions options)
{
    if (!host) {
        co_return std::nullopt;
    }
    const std::optional<QVariant> value =
        co_await WorkspaceDialogHost::open(host, std::make_unique<TagSearchSheetRequest>(std::move(options)));
    // A sheet that closes without a value gives nothing, and a value still has to pass resultFrom.
    co_return value ? TagSearchSheetRequest::resultFrom(*value) : std::nullopt;
}

}  // namespace corvane
