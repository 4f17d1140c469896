// The open task's timeline as rows with exact extents: the notes card, the
// prompt cards and the hint, each with the height its view will have at the
// timeline's width, its top (the running total) and the total length, so
// the view knows its whole length before it builds any card. The window
// model holds only the rows in and near the viewport, which the view builds.
#pragma once

#include "infrastructure/repositories/dialog_repository.h"
#include "presentation/widgets/keyed_rows.h"
#include "presentation/widgets/match_highlight.h"

#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

struct DialogTimelineEntry {
    enum class Kind { notes, hint, dialog };

    Kind kind = Kind::dialog;
    QString key;   // "notes", "hint" or the dialog's id
    QString text;  // the notes or the hint
    std::optional<DialogListItem> item;
    int index = 0;  // the prompt's place among the task's prompts
    int promptCount = 0;
    bool promptExpanded = false;        // the override-resolved flag
    bool effectivelyExpanded = false;   // with the search rule applied
    bool attachmentsExpanded = false;
    bool showCreationDate = true;
    bool selected = false;
    bool dropTarget = false;
    // Kept as values: only the rows a view reads become QML lists.
    QList<TextMatchHighlight> highlights;

    // Laid out by the model.
    double extent = 0;
    double top = 0;
    // Only in the window's rows: whether the row meets the viewport (not
    // just the buffer around it).
    bool inView = false;

    // Whether two entries measure alike (what the extent depends on).
    bool sameLayout(const DialogTimelineEntry& other) const;
    bool operator==(const DialogTimelineEntry& other) const = default;
};

class DialogTimelineModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the pane")
    Q_PROPERTY(double totalExtent READ totalExtent NOTIFY layoutChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY layoutChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        TextRole,
        ItemRole,
        IndexRole,
        PromptCountRole,
        PromptExpandedRole,
        AttachmentsExpandedRole,
        ShowCreationDateRole,
        SelectedRole,
        DropTargetRole,
        HighlightsRole,
        ExtentRole,
        TopRole,
        InViewRole,
    };
    Q_ENUM(Role)

    static constexpr double kGap = 8;
    using ExtentFunction = std::function<double(const DialogTimelineEntry&, double width)>;

    explicit DialogTimelineModel(ExtentFunction extents, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    static QVariant roleValue(const DialogTimelineEntry& entry, int role);
    static QHash<int, QByteArray> timelineRoleNames();

    // Rows by key; only entries whose layout changed are measured again.
    void setEntries(std::vector<DialogTimelineEntry> next);
    // The cross-axis width (the view's width less its inner space, never
    // below 0); a change measures every entry again.
    void setWidth(double width);
    double width() const { return width_.value_or(0); }
    bool hasWidth() const { return width_.has_value(); }
    // Every entry measured again (the styles changed).
    void remeasure();
    // The drop target moves to the entry with this key (none when empty):
    // only the rows that gain or lose it change.
    void setDropTarget(const QString& key);

    const std::vector<DialogTimelineEntry>& entries() const { return rows_; }
    // The sum of the extents and the gaps between them.
    double totalExtent() const { return total_; }
    // The row whose box (with the gap after it) holds the offset; -1 when empty.
    int indexAtOffset(double offset) const;
    int indexOfKey(const QString& key) const;
    int measuredCount() const { return measured_; }

    // The roles whose values differ between two forms of one entry.
    static QList<int> changedRoles(const DialogTimelineEntry& before, const DialogTimelineEntry& after);
    // applyKeyedRows' hook: a changed row is announced with its own roles
    // once the rows are in place, so a moved top does not rebuild a card.
    void rowReplaced(int row, const DialogTimelineEntry& before, const DialogTimelineEntry& after);

signals:
    // Rows, extents or the total changed (after the rows are in place).
    void layoutChanged();

private:
    void layOut(std::vector<DialogTimelineEntry>& rows) const;
    // Every row at the current width; a row found unchanged in known keeps its extent.
    void measureAll(const QHash<QString, DialogTimelineEntry>& known);

    ExtentFunction extents_;
    std::vector<std::pair<int, QList<int>>> changes_;
    // Per key, the layout a row had before its last change with its extent
    // at the current width: a card that a search opens and closes again, key
    // after key, is measured once in each form.
    QHash<QString, DialogTimelineEntry> formerLayouts_;
    // The rows as measured at the last few other widths, most recent first:
    // a window that goes back to a width it had (a sidebar shown and hidden,
    // a window restored) takes an unchanged row's extent from here.
    static constexpr size_t kRememberedWidths = 3;
    std::vector<std::pair<double, QHash<QString, DialogTimelineEntry>>> widthLayouts_;
    std::optional<double> width_;
    std::vector<DialogTimelineEntry> rows_;
    double total_ = 0;
    int measured_ = 0;
};

// The rows of the timeline the view builds: those that meet the viewport
// widened by a buffer on both sides.
class DialogTimelineWindowModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the pane")

public:
    static constexpr double kBuffer = 400;

    explicit DialogTimelineWindowModel(DialogTimelineModel& timeline, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The viewport in timeline coordinates (the view's offset less its top inset).
    void setViewport(double offset, double height);
    const std::vector<DialogTimelineEntry>& rows() const { return rows_; }
    void rowReplaced(int row, const DialogTimelineEntry& before, const DialogTimelineEntry& after);

private:
    void refresh();

    DialogTimelineModel& timeline_;
    std::vector<std::pair<int, QList<int>>> changes_;
    std::vector<DialogTimelineEntry> rows_;
    double offset_ = 0;
    double height_ = 0;
};

}  // namespace corvane
