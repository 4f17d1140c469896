/*
 * Builds the request behind a dropdown card, holding either a list of entries or one component
 * supplied by the caller, and hands it to the menu host, whose task gives the outcome. The request
 * holds the entries and the selected value; the row model only refers to them and answers roles on
 * demand. A picked row comes back as an index, which the request turns into that entry's value.
 */
#include "presentation/widgets/anchored_dropdown_menu.h"

#include "presentation/widgets/menu_placement.h"

namespace corvane {

// Keeps references, not copies, so the list and the selected value must outlive every read of the
// model.
AnchoredDropdownEntryModel::AnchoredDropdownEntryModel(const QList<AnchoredDropdownMenuEntry>& entries,
                                                       const QVariant& selected, QObject* parent)
    : QAbstractListModel(parent), entries_(entries), selected_(selected)
{
}

int AnchoredDropdownEntryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant AnchoredDropdownEntryModel::data(const QModelIndex& index, int role) const
{
    // Also rejects rows past the end, so the lookup below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const AnchoredDropdownMenuEntry& entry = entries_[index.row()];
    switch (role) {
    case EntryRole:
        return QVariant::fromValue(entry);
    case KeyRole:
        return entry.key;
    case Qt::DisplayRole:
    case LabelRole:
        return entry.label;
    case SelectedRole:
        // Two invalid variants compare equal, so without the validity check an entry with no value
        // would show as selected when nothing is.
        return selected_.isValid() && entry.value == selected_;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnchoredDropdownEntryModel::roleNames() const
{
    return {{EntryRole, "entry"}, {KeyRole, "key"}, {LabelRole, "label"}, {SelectedRole, "selected"}};
}

// The members are set in the order they are declared: height_ and model_ must come after entries_
// and options_, as the parameters have been moved from by then. Five entries of height 36 give 180
// plus the two insets.
AnchoredDropdownRequest::AnchoredDropdownRequest(QRectF anchor, QString barrierLabel, QVariant selected,
                                                 QList<AnchoredDropdownMenuEntry> entries,
                                                 AnchoredDropdownMenuOptions options)
    : WorkspaceMenuRequest(Dropdown, options.menuKey, std::move(barrierLabel)),
      anchor_(anchor),
      selected_(std::move(selected)),
      entries_(std::move(entries)),
      options_(std::move(options)),
      height_(entries_.size() * options_.itemHeight + 2 * kMenuListInset),
      model_(new AnchoredDropdownEntryModel(entries_, selected_, this))
{
}

// Leaves entries_ empty and selected_ invalid, so the model has no rows and the initial focus
// index is -1.
AnchoredDropdownRequest::AnchoredDropdownRequest(QRectF anchor, QString barrierLabel, QQmlComponent* content,
                                                 QString menuKey, double width, double height)
    : WorkspaceMenuRequest(Surface, menuKey, std::move(barrierLabel)),
      anchor_(anchor),
      options_{.menuKey = menuKey, .menuWidth = width},
      content_(content),
      height_(height),
      model_(new AnchoredDropdownEntryModel(entries_, selected_, this))
{
}

// With duplicate values the first match wins; with no match, or nothing selected, the first row
// takes the focus.
int AnchoredDropdownRequest::initialFocusIndex() const
{
    if (entries_.isEmpty()) {
        return -1;
    }
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (selected_.isValid() && entries_[i].value == selected_) {
            return int(i);
        }
    }
    return 0;
}

QRectF AnchoredDropdownRequest::cardRect(double windowWidth, double windowHeight) const
{
    return anchoredDropdownMenuRect(QSizeF(windowWidth, windowHeight), anchor_, options_.menuWidth, height_);
}

bool AnchoredDropdownRequest::isDismissChord(int key, int modifiers) const
{
    // Qt flags keypad keys with an extra modifier; dropping it lets Ctrl+1 match from either
    // block. Other modifiers must match exactly.
    const QKeyCombination pressed(Qt::KeyboardModifiers(modifiers & ~Qt::KeypadModifier), Qt::Key(key));
    return options_.dismissShortcutActivators.contains(pressed);
}

// An index outside the list is ignored and the menu stays open.
void AnchoredDropdownRequest::chooseEntry(int index)
{
    if (index >= 0 && index < entries_.size()) {
        choose(entries_[index].value);
    }
}

QCoro::Task<std::optional<QVariant>> showAnchoredDropdownMenu(WorkspaceMenuHost* host, QRectF anchor,
                                                              QString barrierLabel, QVariant selected,
                                                              QList<AnchoredDropdownMenuEntry> entries,
                                                              AnchoredDropdownMenuOptions options)
{
    return WorkspaceMenuHost::open(host, std::make_unique<AnchoredDropdownRequest>(
                                             anchor, std::move(barrierLabel), std::move(selected),
                                             std::move(entries), std::move(options)));
}

QCoro::Task<std::optional<QVariant>> showAnchoredDropdownSurface(WorkspaceMenuHost* host, QRectF anchor,
                                                                 QString barrierLabel, QQmlComponent* content,
                                                                 QString menuKey, double width, double height)
{
    return WorkspaceMenuHost::open(host, std::make_unique<AnchoredDropdownRequest>(
                                             anchor, std::move(barrierLabel), content, std::move(menuKey),
                                             width, height));
}

}  // namespace corvane
