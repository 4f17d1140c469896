// The task list's rows with exact extents: each entry (task tile or
// separator) with the height its view has at the list's width, the gap after
// it (6 px between two task rows, else 0), its top (the running total) and
// the list's total, known before any row is built. The window model holds
// only the rows that meet the viewport, which the view builds at their tops.
#pragma once

#include "presentation/screens/sidebar/conversation_list_grouping.h"
#include "presentation/screens/sidebar/pooled_rows.h"
#include "presentation/widgets/keyed_rows.h"
#include "presentation/widgets/match_highlight.h"

#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class Clock;

// One row of the list: the entry and what its view shows.
struct SidebarConversationListRow {
    QString key;
    ConversationListEntry entry;
    // Task rows: the record as the list holds it (none when missing), shared
    // with the list's records rather than copied into each row.
    std::shared_ptr<const ConversationListOrderRecord> record;
    QString projectName;
    bool selected = false;
    bool showPreviews = false;
    bool showProjectName = false;
    bool showPriorityNumber = false;
    QString activityLabel;  // the relative time of the last activity
    // Quick-search highlights, as values: only the rows the view reads
    // become QML lists.
    QList<TextMatchHighlight> titleHighlights;
    QList<TextMatchHighlight> previewHighlights;
    // Summary values, when the tile's summary has arrived.
    QString previewText;
    qint64 openDialogCount = 0;

    // Laid out by the model.
    double extent = 0;
    double gapAfter = 0;
    double top = 0;
    double titleRowHeight = 0;

    // Whether two rows measure alike (what the extent depends on).
    bool sameLayout(const SidebarConversationListRow& other) const;
    bool sameRecord(const SidebarConversationListRow& other) const;
    // By value: the records compare by their fields, not by where they are held.
    bool operator==(const SidebarConversationListRow& other) const;
};

// The list's rows: slots that stay where they are, in list order.
using SidebarConversationListRows = PooledRows<SidebarConversationListRow>;

class SidebarConversationListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sidebar's list")
    Q_PROPERTY(double totalExtent READ totalExtent NOTIFY layoutChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY layoutChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        ConversationIdRole,
        TitleRole,
        StatusRole,
        ScopeStatusRole,
        PriorityRole,
        PinnedRole,
        ActivityLabelRole,
        HasPreviewRole,
        PreviewTextRole,
        TitleHighlightsRole,
        PreviewHighlightsRole,
        ConflictLabelRole,
        ProjectNameRole,
        OpenDialogCountRole,
        SelectedRole,
        ShowPreviewsRole,
        ShowProjectNameRole,
        ShowPriorityNumberRole,
        CountRole,
        CollapsedRole,
        DayKeyRole,
        LabelRole,
        ExtentRole,
        TopRole,
        TitleRowHeightRole,
        PriorityColorRole,
    };
    Q_ENUM(Role)

    static constexpr double kTaskGap = 6;
    // The extent of a row and its title row's height at a cross-axis width.
    struct Measured {
        double extent = 0;
        double titleRowHeight = 0;
    };
    using ExtentFunction = std::function<Measured(const SidebarConversationListRow& row, bool first,
                                                  const ConversationListEntry* previous, double width)>;

    explicit SidebarConversationListModel(ExtentFunction extents, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    static QVariant roleValue(const SidebarConversationListRow& row, int role);
    static QHash<int, QByteArray> listRoleNames();

    // Rows by key; only rows whose layout or neighbours changed are measured again.
    void setRows(std::vector<SidebarConversationListRow> next);
    // The same with the rows made one at a time (`make(i)` is row i of
    // `count`): a row whose key stays is written over in its slot, so a list
    // built again needs no buffer for all of its rows.
    using RowMaker = std::function<SidebarConversationListRow(size_t index)>;
    void setRows(size_t count, const RowMaker& make);
    // Most rows stay: removes the rows at `removed` (ascending old indexes),
    // inserts `inserted` at their new indexes (ascending), and replaces the
    // staying rows at `replaced` (new indexes). Rows that stay keep their
    // order, extent and values; only new and replaced rows, and separators
    // (whose place may have changed), are measured.
    using PlacedRow = std::pair<int, SidebarConversationListRow>;
    void applyRowChanges(std::vector<int> removed, std::vector<PlacedRow> inserted,
                         std::vector<PlacedRow> replaced);
    // Rows whose record lies in `from` are pointed at the same record's place
    // in `to` (`indexInTo` maps each index of `from`), so `from` can go.
    void moveRecords(const std::vector<ConversationListOrderRecord>& from,
                     const std::shared_ptr<const std::vector<ConversationListOrderRecord>>& to,
                     const std::vector<int>& indexInTo);
    // Quick search's highlights of some rows changed (the other rows keep
    // theirs): a row's title is measured again only when its ranges moved
    // (an active mark changes no layout), and the tops are summed again from
    // the first row whose extent changed.
    struct Highlights {
        int index = -1;
        QList<TextMatchHighlight> title;
        QList<TextMatchHighlight> preview;
    };
    void applyHighlights(std::vector<Highlights> changes);
    // The relative times of the rows from `from` to `to` as of now.
    void refreshActivityLabels(int from, int to, const Clock& clock);
    // The selection moved from one task to another: two rows change.
    void setSelectedConversation(const QString& conversationId);
    // The cross-axis width (the list's width less its insets); a change
    // measures every row again.
    void setWidth(double width);
    bool hasWidth() const { return width_.has_value(); }
    double width() const { return width_.value_or(0); }
    void remeasure();

    // What a tile's summary adds to its row (no extent depends on it).
    struct SummaryValues {
        QString previewText;
        qint64 openDialogCount = 0;
        QString projectName;
    };
    void applySummaryValues(const QHash<QString, SummaryValues>& byConversationId);

    const SidebarConversationListRows& rows() const { return rows_; }
    double totalExtent() const { return total_; }
    int indexOfKey(const QString& key) const;
    int indexOfConversation(const QString& conversationId) const;
    // The row whose box (with its gap) holds the offset; -1 outside the list.
    int indexAtOffset(double offset) const;
    struct Hit {
        int index = -1;
        bool inGap = false;  // the gap after row `index`
    };
    // Binary search over the tops; none below 0 or past the last row.
    std::optional<Hit> hitTest(double offset) const;
    int measuredCount() const { return measured_; }
    // Rows are being replaced: tops and the key index are not laid out yet.
    bool isUpdating() const { return updating_; }

signals:
    void layoutChanged();

private:
    void layOut(size_t from = 0);
    Measured measure(size_t index) const;
    void measureRow(size_t index);
    // Puts every row's key index right (after a new order or a change).
    void updateIndex() const;

    ExtentFunction extents_;
    std::optional<double> width_;
    SidebarConversationListRows rows_;
    // The order a build gathers, the last order's buffer kept for the next.
    std::vector<SidebarConversationListRow*> nextOrder_;
    // Row indexes by key, made in full only after a new order (a build).
    // A change removes the keys that went at once; the rows between the
    // first and the last change take their places when a look-up first
    // needs one of them. An index is kept counted from the top (a value
    // >= 0) or from the bottom (value - size): the rows above the first
    // change keep the one, those below the last change the other, so tasks
    // arriving at the top (a pull) leave the thousands below in place.
    mutable QHash<QString, int> indexByKey_;
    mutable bool indexStale_ = false;
    // Rows [0, indexValidBelow_) hold their index from the top; the last
    // indexValidTail_ rows hold theirs from the bottom.
    mutable int indexValidBelow_ = 0;
    mutable int indexValidTail_ = 0;
    // The row of a stored value; -1 when the value is no longer known right.
    int rowOfIndexValue(int value) const;
    double total_ = 0;
    int measured_ = 0;
    bool updating_ = false;
};

// The rows the view builds: those that meet the viewport widened by a buffer.
class SidebarConversationListWindowModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sidebar's list")

public:
    static constexpr double kBuffer = 300;

    explicit SidebarConversationListWindowModel(SidebarConversationListModel& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The viewport in list coordinates (the Flickable's offset less the list's top).
    void setViewport(double offset, double height);
    // A jump to a far offset: while a window that shows the rows is followed,
    // only the rows meeting the viewport are built for the first frame there;
    // the buffer around them follows in steps as the next frames are swapped.
    void jumpViewport(double offset, double height);
    // The window whose swapped frames end a jump's narrow window (none: jumps
    // keep the buffer).
    Q_INVOKABLE void followFrames(QObject* window);
    bool isNarrowed() const { return narrowed_; }
    // The rows the window shows come first; after them, while narrowed, views
    // kept out of sight for the rows the buffer brings next. Listeners of the
    // model's signals ask while the rows are being changed, when there may be
    // fewer rows than the window will show.
    size_t shownCount() const { return std::min(shownCount_, rows_.size()); }

public slots:
    // The next step of the buffer around the viewport after a jump.
    void widen();

public:
    const std::vector<SidebarConversationListRow>& rows() const { return rows_; }
    int firstIndex() const { return firstIndex_; }
    int lastIndex() const { return lastIndex_; }

signals:
    // Rows came into the window (inserted, or taking the view of a row that left).
    void rowsArrived();

private:
    void refresh();

    SidebarConversationListModel& list_;
    std::vector<SidebarConversationListRow> rows_;
    // The list indexes of the first and last row held (-1: none).
    int firstIndex_ = -1;
    int lastIndex_ = -1;
    double offset_ = 0;
    double height_ = 0;
    bool narrowed_ = false;
    // The rows built around the viewport: kBuffer, less for a few frames after a jump.
    double buffer_ = kBuffer;
    size_t shownCount_ = 0;
    QMetaObject::Connection frames_;
};

}  // namespace corvane
