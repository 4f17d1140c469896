/*
 * Creates one row per canonical status up front and afterwards edits those rows in place, so views
 * see no inserts, removals or resets. The constructor fills the rows from the default palette with
 * nothing selected. apply() then compares a palette and a selected status with what each row holds
 * and announces just the roles that differ. data() and roleNames() present the rows to QML and
 * must agree on the roles.
 */
#include "presentation/status_colors/status_color_choice_model.h"

#include "core/dialog_status.h"

namespace corvane {

StatusColorChoiceModel::StatusColorChoiceModel(QObject* parent) : QAbstractListModel(parent)
{
    const StatusColorPalette defaults = StatusColorPalette::defaults();
    for (const QString& status : DialogStatus::canonicalOrder()) {
        const quint32 color = defaults.accentHexOf(status);
        rows_.push_back(Row{.status = status,
                            .label = DialogStatus::displayLabel(status),
                            .color = color,
                            .visual = StatusColorVisual::fromAccentHex(color),
                            .usesDefault = true,
                            .selected = false});
    }
}

int StatusColorChoiceModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant StatusColorChoiceModel::data(const QModelIndex& index, int role) const
{
    // Rejects an out-of-range row or a child index, so the lookup below stays inside the vector.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case StatusRole: return row.status;
    case LabelRole:
    case Qt::DisplayRole: return row.label;
    case VisualRole: return QVariant::fromValue(row.visual);
    case UsesDefaultRole: return row.usesDefault;
    case SelectedRole: return row.selected;
    default: return {};
    }
}

QHash<int, QByteArray> StatusColorChoiceModel::roleNames() const
{
    return {{StatusRole, "status"},
            {LabelRole, "label"},
            {VisualRole, "visual"},
            {UsesDefaultRole, "usesDefault"},
            {SelectedRole, "selected"}};
}

void StatusColorChoiceModel::apply(const StatusColorPalette& palette, const QString& selectedStatus)
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        QList<int> roles;
        const quint32 color = palette.accentHexOf(row.status);
        // The raw colour has no role of its own; it is kept to tell whether the visual must be
        // derived again.
        if (color != row.color) {
            row.color = color;
            row.visual = StatusColorVisual::fromAccentHex(color);
            roles << VisualRole;
        }
        const bool usesDefault = palette.usesDefaultColor(row.status);
        if (usesDefault != row.usesDefault) {
            row.usesDefault = usesDefault;
            roles << UsesDefaultRole;
        }
        const bool selected = row.status == selectedStatus;
        if (selected != row.selected) {
            row.selected = selected;
            roles << SelectedRole;
        }
        // Moving the selection between two statuses under an unchanged palette signals two rows,
        // each with SelectedRole alone; the other rows stay silent.
        if (!roles.isEmpty()) {
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at, roles);
        }
    }
}

}  // namespace corvane
