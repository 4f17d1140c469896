/*
 * Keeps the search's rows in two models: one with the full list, whose tops are running sums of
 * the extents, and a window model with copies of the rows near the viewport. setRows() places the
 * rows and emits layoutChanged, on which the window cuts its slice again; a moved viewport does
 * the same. The decorator fills in a row's shown texts when the window takes it, or when one of
 * those texts is read from the full model. While a window's frames are followed, new rows outside
 * the viewport wait for the next swapped frame.
 */
#include "presentation/screens/search/sidebar_search_results_model.h"

#include "core/conversation_priority.h"

#include <QtGui/QColor>

#include <algorithm>

namespace corvane {

int SidebarSearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

// Reads the row as it stands and never decorates it: the full model's data() does that first where
// needed, and the window holds decorated rows. An unknown role gives an invalid QVariant.
QVariant SidebarSearchResultsModel::roleValue(const SidebarSearchResultsRow& row, int role)
{
    switch (role) {
    case KindRole: return row.kind;
    case KeyRole: return row.key;
    case TitleRole: return row.title;
    case CountTextRole: return row.countText;
    case PreviewRole: return row.preview;
    case TitleHighlightsRole: return row.titleHighlights;
    case PreviewHighlightsRole: return row.previewHighlights;
    case TrailingLabelRole: return row.trailingLabel;
    case HasMetadataRole: return row.hasMetadata;
    case ActivityLabelRole: return row.activityLabel;
    case PriorityRole: return int(row.priority);
    case PriorityColorRole: return QColor::fromRgba(ConversationPriority::accentColorHex(row.priority));
    case ShowPriorityNumberRole: return row.showPriorityNumber;
    case StatusRole: return row.status;
    case PinnedRole: return row.pinned;
    case HasMenuRole: return row.hasMenu;
    case ConversationIdRole: return row.conversationId;
    case CountRole: return row.count;
    case CollapsedRole: return row.collapsed;
    case DayKeyRole: return row.dayKey;
    case LabelRole: return row.label;
    case ExtentRole: return row.extent;
    case PadTopRole: return row.padTop;
    case TitleRowHeightRole: return row.titleRowHeight;
    case TopRole: return row.top;
    default: return {};
    }
}

bool SidebarSearchResultsModel::isShownTextRole(int role)
{
    return role == PreviewRole || role == TitleHighlightsRole || role == PreviewHighlightsRole
           || role == ActivityLabelRole;
}

// Works on a copy, so the stored row stays undecorated and a later call makes the texts afresh,
// with the highlights of that moment. A row already marked as decorated comes back unchanged.
SidebarSearchResultsRow SidebarSearchResultsModel::decorated(const SidebarSearchResultsRow& row) const
{
    SidebarSearchResultsRow shown = row;
    if (!shown.decorated && decorator_) {
        decorator_(shown);
    }
    shown.decorated = true;
    return shown;
}

QVariant SidebarSearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SidebarSearchResultsRow& row = rows_[size_t(index.row())];
    // Decorating copies the whole row and runs the decorator, so it is kept to the roles whose
    // values the decorator makes.
    return isShownTextRole(role) && !row.decorated ? roleValue(decorated(row), role) : roleValue(row, role);
}

QHash<int, QByteArray> SidebarSearchResultsModel::listRoleNames()
{
    return {
        {KindRole, "kind"},
        {KeyRole, "key"},
        {TitleRole, "title"},
        {CountTextRole, "countText"},
        {PreviewRole, "preview"},
        {TitleHighlightsRole, "titleHighlights"},
        {PreviewHighlightsRole, "previewHighlights"},
        {TrailingLabelRole, "trailingLabel"},
        {HasMetadataRole, "hasMetadata"},
        {ActivityLabelRole, "activityLabel"},
        {PriorityRole, "priority"},
        {PriorityColorRole, "priorityColor"},
        {ShowPriorityNumberRole, "showPriorityNumber"},
        {StatusRole, "status"},
        {PinnedRole, "pinned"},
        {HasMenuRole, "hasMenu"},
        {ConversationIdRole, "conversationId"},
        {CountRole, "count"},
        {CollapsedRole, "collapsed"},
        {DayKeyRole, "dayKey"},
        {LabelRole, "label"},
        {ExtentRole, "extent"},
        {PadTopRole, "padTop"},
        {TitleRowHeightRole, "titleRowHeight"},
        {TopRole, "rowTop"},
    };
}

QHash<int, QByteArray> SidebarSearchResultsModel::roleNames() const
{
    return listRoleNames();
}

void SidebarSearchResultsModel::setRows(std::vector<SidebarSearchResultsRow> next)
{
    // Any top the caller set is overwritten. Extents of 30, 80 and 80 give the tops 0, 30 and 110
    // and a total of 190.
    double top = 0;
    for (SidebarSearchResultsRow& row : next) {
        row.top = top;
        top += row.extent;
    }
    applyKeyedRows(*this, rows_, std::move(next), [](const SidebarSearchResultsRow& r) { return r.key; });
    // The cached positions are those of the old list; the next rowByKey() builds them again.
    indexByKey_.reset();
    total_ = top;
    // Comes last because the window's refresh reads the new rows and, through indexAtOffset(), the
    // new total.
    emit layoutChanged();
}

// The pointer leads into rows_, so it must not be kept past the next setRows(). Should two rows
// share a key, the later one is found.
const SidebarSearchResultsRow* SidebarSearchResultsModel::rowByKey(const QString& key) const
{
    // Indexed when first asked (a tap or a menu), not with every delivery.
    if (!indexByKey_) {
        QHash<QString, int> index;
        index.reserve(qsizetype(rows_.size()));
        for (size_t i = 0; i < rows_.size(); ++i) {
            index.insert(rows_[i].key, int(i));
        }
        indexByKey_ = std::move(index);
    }
    const auto found = indexByKey_->constFind(key);
    return found == indexByKey_->constEnd() ? nullptr : &rows_[size_t(found.value())];
}

int SidebarSearchResultsModel::indexAtOffset(double offset) const
{
    if (rows_.empty() || offset < 0 || offset >= total_) {
        return -1;
    }
    // Finds the first row that starts after the offset and steps back one. With the tops 0, 30 and
    // 110, offset 30 finds the row at 110 and gives index 1: a row owns its top edge but not its
    // bottom one.
    const auto after = std::upper_bound(rows_.begin(), rows_.end(), offset,
                                        [](double value, const SidebarSearchResultsRow& row) { return value < row.top; });
    return int(after - rows_.begin()) - 1;
}

SidebarSearchResultsWindowModel::SidebarSearchResultsWindowModel(SidebarSearchResultsModel& all, QObject* parent)
    : KeyedListModel(parent), all_(all)
{
    // A row can keep its key while its contents change, so the held copies are not reused here.
    connect(&all_, &SidebarSearchResultsModel::layoutChanged, this, [this] { refresh(false); });
}

int SidebarSearchResultsWindowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SidebarSearchResultsWindowModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return SidebarSearchResultsModel::roleValue(rows_[size_t(index.row())], role);
}

QHash<int, QByteArray> SidebarSearchResultsWindowModel::roleNames() const
{
    return SidebarSearchResultsModel::listRoleNames();
}

void SidebarSearchResultsWindowModel::setViewport(double offset, double height)
{
    if (offset_ == offset && height_ == height) {
        return;
    }
    offset_ = offset;
    height_ = height;
    refresh(true);
}

void SidebarSearchResultsWindowModel::redecorate()
{
    refresh(false);
}

// Ends the previous connection first, so one window at most is followed. With a null window or a
// failed connection no frame will come, and rows still waiting are built at once.
void SidebarSearchResultsWindowModel::followFrames(QObject* window)
{
    disconnect(frames_);
    frames_ = {};
    if (window) {
        // Queued: the rows are built after the frame, not inside it (and a
        // threaded render loop swaps on its own thread).
        frames_ = connect(window, SIGNAL(frameSwapped()), this, SLOT(buildWaitingRows()), Qt::QueuedConnection);
    }
    if (!frames_) {
        buildWaitingRows();
    }
}

void SidebarSearchResultsWindowModel::buildWaitingRows()
{
    // Runs after each swapped frame, so it does nothing unless rows were put off.
    if (waiting_) {
        refresh(true, true);
    }
}

void SidebarSearchResultsWindowModel::refresh(bool keepDecorations, bool buildAll)
{
    const std::vector<SidebarSearchResultsRow>& all = all_.rows();
    // Rows already held keep their shown texts while only the viewport moves.
    QHash<QString, const SidebarSearchResultsRow*> held;
    // These pointers lead into rows_ and are good only until applyKeyedRows() below replaces it;
    // `next` takes copies.
    held.reserve(qsizetype(rows_.size()));
    for (const SidebarSearchResultsRow& row : rows_) {
        held.insert(row.key, &row);
    }
    // A row the view has not built yet and that lies outside the viewport
    // waits for the frame, while one is followed.
    const bool deferBuffer = bool(frames_) && !buildAll;
    bool deferred = false;
    std::vector<SidebarSearchResultsRow> next;
    if (!all.empty() && height_ > 0) {
        // Offset 1000 and height 600 take in the rows that meet 700 to 1900. Near the top the
        // lower bound stops at 0.
        const double from = std::max(0.0, offset_ - kBuffer);
        const double to = offset_ + height_ + kBuffer;
        int first = all_.indexAtOffset(from);
        // `from` is never negative, so -1 means that it lies at or past the total, and starting at
        // the end takes no rows. The exception is a total of 0 with `from` at 0, where the first
        // row is the start.
        if (first < 0) {
            first = from <= 0 ? 0 : int(all.size());
        }
        for (size_t i = size_t(first); i < all.size() && all[i].top <= to; ++i) {
            const SidebarSearchResultsRow& row = all[i];
            const SidebarSearchResultsRow* kept = held.value(row.key);
            // A row that only touches the viewport's edge counts as outside: with the viewport
            // from 1000 to 1600, a row from 920 to 1000 waits. Rows already held are not put off,
            // or they would vanish while scrolling.
            if (!kept && deferBuffer && (row.top >= offset_ + height_ || row.top + row.extent <= offset_)) {
                deferred = true;
                continue;
            }
            next.push_back(kept && keepDecorations ? *kept : all_.decorated(row));
        }
    }
    waiting_ = deferred;
    applyKeyedRows(*this, rows_, std::move(next), [](const SidebarSearchResultsRow& r) { return r.key; });
}

}  // namespace corvane
