// One board column as rows with exact extents: section headers, day
// separators of finished tasks and cards, each with its height, its top
// (the running total) and the column's total, so a saved offset restores
// to the pixel and the view builds only the rows near its viewport. The
// column owns its collapsed groups while it is shown and reports each
// change; collapsing removes and inserts rows by key.
#pragma once

#include "core/utils/clock.h"
#include "presentation/kanban/conversation_kanban_organizer.h"
#include "presentation/widgets/keyed_rows.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

struct ConversationKanbanColumnRow {
    enum class Kind { sectionHeader, daySeparator, card };

    Kind kind = Kind::card;
    QString key;
    QString groupId;    // section id or day key (headers); the section id (cards)
    QString title;      // header title, day label or the card's title
    int count = 0;
    bool collapsible = false;
    bool collapsed = false;
    QString conversationId;
    qint64 priority = 3;
    bool pinned = false;
    qint64 updatedAt = 0;  // the card's saved time, formatted when a view reads it
    bool selected = false;
    double extent = 0;  // the row's own height
    double top = 0;     // where the row starts; the gap after it follows the extent

    bool operator==(const ConversationKanbanColumnRow&) const = default;
};

// The fixed heights the column view draws (one place, so extents are exact).
struct ConversationKanbanColumnMetrics {
    static constexpr double listPadding = 10;
    static constexpr double cardHeight = 58;
    static constexpr double headerHeight = 28;
    static constexpr double entryGap = 8;
    static constexpr double sectionGap = 14;
};

// The rows a column is rebuilt into: each either one of the model's rows
// (by its index there) taken over with a new top and selection, or a row
// made anew. A search keeps most cards over thousands of rows: taken over,
// they move into place rather than being copied and the old ones freed,
// which touched every row's strings.
struct ConversationKanbanColumnRowPlan {
    struct Entry {
        int before = -1;  // the index among the rows before, else -1
        int made = -1;    // else the index in made
        double top = 0;   // of a row taken over
        bool selected = false;
    };
    std::vector<Entry> entries;
    std::vector<ConversationKanbanColumnRow> made;

    void take(int before, double top, bool selected) { entries.push_back({before, -1, top, selected}); }
    void add(ConversationKanbanColumnRow row)
    {
        entries.push_back({-1, int(made.size()), 0, false});
        made.push_back(std::move(row));
    }
};

class ConversationKanbanColumnRowModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a board column")

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        GroupIdRole,
        TitleRole,
        CountRole,
        CollapsibleRole,
        CollapsedRole,
        ConversationIdRole,
        PriorityRole,
        PinnedRole,
        SavedAtRole,
        SelectedRole,
        ExtentRole,
        TopRole,
    };
    Q_ENUM(Role)

    explicit ConversationKanbanColumnRowModel(const Clock& clock, QObject* parent = nullptr)
        : KeyedListModel(parent), clock_(clock) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    static QVariant roleValue(const ConversationKanbanColumnRow& row, int role, const Clock& clock);
    const Clock& clock() const { return clock_; }
    static QHash<int, QByteArray> columnRoleNames();

    void setRows(std::vector<ConversationKanbanColumnRow> next);
    // The same change as the plan's rows listed out, announced alike.
    void setRows(ConversationKanbanColumnRowPlan next);
    const std::vector<ConversationKanbanColumnRow>& rows() const { return rows_; }
    // The roles whose values differ between two versions of a row.
    static QList<int> changedRoles(const ConversationKanbanColumnRow& before, const ConversationKanbanColumnRow& after);
    // Announces only what changed in a row (a card moved down changes its top alone).
    void rowReplaced(int row, const ConversationKanbanColumnRow& before, const ConversationKanbanColumnRow& after);
    // The row whose box (with the gap after it) holds the offset; -1 when empty.
    int indexAtOffset(double offset) const;

private:
    // Applies next when it differs from the rows in one stretch (rows
    // edited in place, or rows inserted or removed at one place); false
    // leaves the rows untouched.
    bool applyLocalChange(ConversationKanbanColumnRowPlan& next);

    const Clock& clock_;
    std::vector<ConversationKanbanColumnRow> rows_;
};

// The items a column view keeps, one per slot: a slot shows one row of the
// window or is parked (its item hidden, its last row kept) for the next row
// of its sort (a card, or a header). A row that stays keeps its slot and
// item; a row that arrives takes the slot of one that left, or the parked
// slot that last showed it, so a search or a scroll that replaces the
// visible cards re-binds items instead of destroying and building them.
// Slots are only added (one range at the end), never removed: their number
// is the most rows the viewport ever held.
class ConversationKanbanColumnSlotModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a board column")
    // Counts the assignments that changed many slots at once (a search that
    // replaced the cards, a card arriving above the others): the view then
    // repaints the column whole rather than card by card.
    Q_PROPERTY(int manyChangedRevision READ manyChangedRevision NOTIFY manyChanged)

public:
    static constexpr int ParkedRole = ConversationKanbanColumnRowModel::TopRole + 1;
    static constexpr int kManySlots = 4;

    struct Slot {
        ConversationKanbanColumnRow row;
        bool parked = false;

        bool operator==(const Slot&) const = default;
    };

    explicit ConversationKanbanColumnSlotModel(const Clock& clock, QObject* parent = nullptr)
        : QAbstractListModel(parent), clock_(clock) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the slots to show exactly these rows (unique keys).
    void assign(const std::vector<ConversationKanbanColumnRow>& shown);
    const std::vector<Slot>& entries() const { return slots_; }
    int manyChangedRevision() const { return manyChangedRevision_; }

signals:
    void manyChanged();

private:
    const Clock& clock_;
    std::vector<Slot> slots_;
    int manyChangedRevision_ = 0;
};

// The rows the view builds: those meeting the viewport widened by a buffer.
class ConversationKanbanColumnWindowModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a board column")

public:
    // One card with its gap beyond each edge. Rows are bound as they enter
    // this window, so scrolling binds as many rows per step with any buffer;
    // a search, though, re-binds every row of it, and at 300 pixels the
    // rows off screen were a fifth of a keystroke's cards.
    static constexpr double kBuffer = ConversationKanbanColumnMetrics::cardHeight + ConversationKanbanColumnMetrics::entryGap;

    explicit ConversationKanbanColumnWindowModel(ConversationKanbanColumnRowModel& rows, QObject* parent = nullptr);
    // The item slots that show these rows, kept in step with every change.
    ConversationKanbanColumnSlotModel* itemSlots() { return &itemSlots_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void rowReplaced(int row, const ConversationKanbanColumnRow& before, const ConversationKanbanColumnRow& after);
    void setViewport(double offset, double height);
    // Takes the viewport for the next refresh without refreshing now.
    void keepViewport(double offset, double height);
    // The rows near the viewport, buffer included.
    void refresh();
    // The rows that meet the viewport, and those of the buffer already
    // bound: new rows (a search) show in the next frame, and the buffer's
    // new rows, which no one sees, wait for a refresh() after it. True when
    // rows of the buffer are left out.
    bool refreshVisible();
    const std::vector<ConversationKanbanColumnRow>& rows() const { return rows_; }

private:
    std::vector<ConversationKanbanColumnRow> rowsWithin(double buffer) const;
    void show(std::vector<ConversationKanbanColumnRow> next);

    ConversationKanbanColumnRowModel& all_;
    std::vector<ConversationKanbanColumnRow> rows_;
    ConversationKanbanColumnSlotModel itemSlots_;
    double offset_ = 0;
    double height_ = 0;
};

// What a right click on a column's groups offers.
struct ConversationKanbanBulkMenuConfig {
    enum class Kind { doneDates, secondarySections };
    Kind kind = Kind::doneDates;
    QString menuKey;
    QString itemKeyPrefix;
    QString expandLabel;
    QString collapseLabel;
};

// The task list a board was laid out from, shared by the board and its
// columns and never changed: a new list arrives as a new one.
using ConversationKanbanTaskList = std::shared_ptr<const std::vector<ConversationSummary>>;

struct ConversationKanbanColumnInputs {
    // The list the column's places refer to (none for an empty column).
    ConversationKanbanTaskList tasks{};
    ConversationKanbanColumnLayout column{};
    bool showsSectionHeaders = false;
    ConversationKanbanGroupingMode groupingMode = ConversationKanbanGroupingMode::status;
    ConversationKanbanOrderMode orderMode = ConversationKanbanOrderMode::recentActivity;
    std::optional<QString> selectedConversationId{};
    double initialScrollOffset = 0;
    QStringList initialCollapsedGroupIds{};

    // Equal apart from the scroll offset and the list's identity: the same
    // tasks in the same places, alike in all their cards show, so the rows
    // would come out the same.
    bool sameRowsAs(const ConversationKanbanColumnInputs& other) const;
    const ConversationSummary& task(int place) const { return (*tasks)[size_t(place)]; }
};

class ConversationKanbanColumnState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the board")
    Q_PROPERTY(QString columnId READ columnId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool showsList READ showsList NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(double totalExtent READ totalExtent NOTIFY changed)
    Q_PROPERTY(double initialScrollOffset READ initialScrollOffset NOTIFY restoreRequested)
    Q_PROPERTY(corvane::ConversationKanbanColumnRowModel* rows READ rows CONSTANT)
    Q_PROPERTY(corvane::ConversationKanbanColumnWindowModel* window READ window CONSTANT)
    Q_PROPERTY(corvane::ConversationKanbanColumnSlotModel* items READ items CONSTANT)
    // New rows showed without the new rows of the buffer beyond the
    // viewport, which follow once the frame that shows them is out.
    Q_PROPERTY(bool bufferPending READ bufferPending NOTIFY bufferPendingChanged)

public:
    ConversationKanbanColumnState(QString columnId, const Clock& clock, QObject* parent = nullptr);

    QString columnId() const { return columnId_; }
    QString title() const { return in_.column.title; }
    int count() const { return in_.column.count; }
    // A list when the column has tasks in at least one section, else the empty state.
    bool showsList() const;
    // "No executing tasks".
    QString emptyText() const;
    double totalExtent() const { return total_; }
    double initialScrollOffset() const { return in_.initialScrollOffset; }
    ConversationKanbanColumnRowModel* rows() { return &rows_; }
    ConversationKanbanColumnWindowModel* window() { return &window_; }
    ConversationKanbanColumnSlotModel* items() { return window_.itemSlots(); }
    const QSet<QString>& collapsedGroupIds() const { return collapsed_; }
    const ConversationKanbanColumnLayout& layout() const { return in_.column; }
    // The column's sections with their tasks (a copy, for tests and tools).
    ConversationKanbanColumnData data() const;

    // New inputs from the board: the saved set, narrowed to the groups that
    // exist, replaces the column's own when it differs (not reported).
    void setInputs(ConversationKanbanColumnInputs inputs);
    // The board went out of view: the column lets go of its tasks and rows,
    // but its window keeps the few rows it had, unchanged and unannounced,
    // so the hidden view keeps its items; the next inputs bring the window
    // up to date by key and the view reuses them instead of building anew.
    void release();
    bool released() const { return released_; }

    QSet<QString> activeSectionIds() const;
    QSet<QString> activeDateGroupIds() const;
    bool showsDoneDateGrouping() const;
    bool isDoneDateBulkMenuEnabled() const;
    bool showsSecondarySectionCollapse() const;
    // The bulk menu a right click away from the cards opens; none when the
    // column has no groups to act on.
    std::optional<ConversationKanbanBulkMenuConfig> bulkMenuConfig() const;

    Q_INVOKABLE void toggleGroup(const QString& groupId);
    void collapseAllGroups(const QSet<QString>& ids);
    void expandAllGroups(const QSet<QString>& ids);
    void collapseAllSectionGroups() { collapseAllGroups(activeSectionIds()); }
    void expandAllSectionGroups() { expandAllGroups(activeSectionIds()); }
    void collapseAllDateGroups() { collapseAllGroups(activeDateGroupIds()); }
    void expandAllDateGroups() { expandAllGroups(activeDateGroupIds()); }
    // The keyboard's collapse/expand all: day groups when there are any, else
    // sections in secondary grouping, else nothing.
    void setAllGroupsCollapsed(bool collapse);

    Q_INVOKABLE void setViewport(double offset, double height);
    bool bufferPending() const { return bufferPending_; }
    // The window whose swapped frames end a pending buffer (none: new rows
    // bind the buffer at once, as nothing would end the wait).
    Q_INVOKABLE void followFrames(QObject* window);
    // Binds the rows of the buffer that new rows left out.
    void fillBuffer();
    // The view's scroll position moved.
    Q_INVOKABLE void reportScrollOffset(double offset);
    // The hover hint's lines for a card of this column; "" for an unknown id.
    Q_INVOKABLE QString hintText(const QString& conversationId) const;
    // The summary of a card of this column.
    std::optional<ConversationSummary> conversation(const QString& conversationId) const;

signals:
    void changed();
    // The view jumps to the initial offset after the next frame.
    void restoreRequested();
    void scrollOffsetChanged(const QString& columnId, double offset);
    void collapsedGroupsChanged(const QString& columnId, const QStringList& groupIds);
    void bufferPendingChanged();

private:
    void rebuildRows();
    void report();
    void setBufferPending(bool pending);

    // What a row was made from, kept beside it (same place): a card's
    // stored title, so an unchanged card is taken over whole and its text
    // trimmed only when it changed, its task's place in the list, and a
    // day separator's run number.
    struct RowSource {
        std::optional<QString> explicitTitle;
        int dayRun = 0;
        int place = -1;
    };

    QString columnId_;
    const Clock& clock_;
    ConversationKanbanColumnInputs in_;
    std::vector<RowSource> sources_;
    // The list the sources' places refer to. Weak, so an old list goes when
    // the board lets go of it; its control block stays, so a new list can
    // never pass for it.
    std::weak_ptr<const std::vector<ConversationSummary>> sourcesTasks_;
    QSet<QString> collapsed_;
    bool hasInputs_ = false;
    bool released_ = false;
    bool bufferPending_ = false;
    QMetaObject::Connection frames_;
    ConversationKanbanColumnRowModel rows_{clock_};
    ConversationKanbanColumnWindowModel window_{rows_};
    double total_ = 0;
};

// The hover hint of a card: title, saved time, last activity, priority,
// pin and project, one per line.
QString conversationKanbanHintText(const ConversationSummary& conversation, const Clock& clock);

}  // namespace corvane
