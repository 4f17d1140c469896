/*
 * Describes the settings drawer as a flat list of rows and serves that list to QML.
 * workspaceDrawerRows() builds the whole list anew from its inputs and keeps no state, so a
 * changed setting shows up once a new build is passed to apply(). The order of the push_back calls
 * is the order of the rows. A row's key is its identity across builds, used by both apply() and
 * find(), so keys have to be unique and stay the same while subtitles change with the settings.
 */
#include "presentation/screens/drawer/workspace_drawer_rows.h"

namespace corvane {

namespace {

using Row = WorkspaceDrawerRow;
using Kind = WorkspaceDrawerRow::Kind;

// checked carries the expanded state for the expandable kind and stays false for a plain section,
// which has nothing to open.
Row section(const char* key, const QString& title, Kind kind = Kind::section, bool expanded = false)
{
    // Designated initializers must follow the order in which the struct declares its fields, so
    // reordering them there breaks the build here. Fields left out keep their defaults.
    return Row{.kind = kind, .key = QLatin1String(key), .title = title, .checked = expanded};
}

Row command(const char* key, const QString& title, const QString& subtitle, const char* icon, int accent)
{
    return Row{.kind = Kind::command, .key = QLatin1String(key), .title = title, .subtitle = subtitle,
               .icon = QLatin1String(icon), .accent = accent};
}

Row toggle(const char* key, const QString& title, const QString& subtitle, const char* icon, bool value)
{
    return Row{.kind = Kind::toggle, .key = QLatin1String(key), .title = title, .subtitle = subtitle,
               .icon = QLatin1String(icon), .accent = 1, .checked = value};
}

}  // namespace

// The sync alerts row, the left pane width row and the rows under Legal are present or absent by
// the inputs. They are left out and not merely hidden, so code that looks one up by key has to
// expect its absence.
std::vector<WorkspaceDrawerRow> workspaceDrawerRows(const WorkspaceDrawerRowInputs& in)
{
    namespace k = drawer_keys;
    std::vector<Row> rows;
    // With the label "Ctrl" the subtitle reads "Double-tap and hold Ctrl to reveal the shortcuts
    // for the current view".
    rows.push_back(Row{.kind = Kind::hintCard,
                       .key = QLatin1String(k::hintCard),
                       .title = QStringLiteral("Shortcuts list"),
                       .subtitle = QStringLiteral("Double-tap and hold ") + in.shortcutModifierLabel +
                                   QStringLiteral(" to reveal the shortcuts for the current view"),
                       .icon = QStringLiteral("keyboard")});

    rows.push_back(section(k::projectSettings, QStringLiteral("Project settings")));
    Row deletion = command(k::deleteProject, QStringLiteral("Delete a project"), {}, "delete", 2);
    // command() has no tint parameter, so the field is set on a local row. This must come before
    // push_back, which stores a copy.
    deletion.tint = Row::Tint::projectDeletion;
    rows.push_back(deletion);
    rows.push_back(command(k::backupData, QStringLiteral("Backup data"), QStringLiteral("Create a backup ZIP of local data"),
                           "backup", 0));
    rows.push_back(command(k::importBackup, QStringLiteral("Import backup"),
                           QStringLiteral("Replace local data from a backup ZIP"), "import", 0));

    rows.push_back(section(k::accountSettings, QStringLiteral("Account settings")));
    rows.push_back(command(k::syncAccount, QStringLiteral("Sync account"),
                           QStringLiteral("Register, log in, log out, and inspect the current sync session"), "account", 0));
    Row syncNow = command(k::syncNow, QStringLiteral("Sync now"),
                          QStringLiteral("Push local changes and pull updates from other devices"), "sync", 0);
    // The row says that a badge belongs here but does not hold the count itself.
    syncNow.hasPendingCountBadge = true;
    rows.push_back(syncNow);
    rows.push_back(command(k::checkForUpdates, QStringLiteral("Check for updates"),
                           QStringLiteral("Look for a new desktop app version"), "update", 1));
    if (in.hasSyncAlerts) {
        rows.push_back(command(k::syncAlerts, QStringLiteral("Sync alerts"),
                               QStringLiteral("Review sync items that could not be handled automatically"), "alert", 2));
    }

    rows.push_back(section(k::uiSettings, QStringLiteral("UI settings")));
    // The selector rows carry no title or subtitle: the theme and wallpaper tiles supply their own
    // and update them as the selection changes.
    rows.push_back(Row{.kind = Kind::themeSelector, .key = QLatin1String(k::theme), .icon = QStringLiteral("palette")});
    rows.push_back(Row{.kind = Kind::wallpaperSelector, .key = QLatin1String(k::wallpaper), .icon = QStringLiteral("image"),
                       .accent = 1});
    if (in.isDesktopLayout) {
        const QString& width = in.desktopLeftPaneWidth;
        // Values and labels belong together by index, so a new width needs an entry at the same
        // place in both lists and a subtitle branch of its own. A width that is neither "wide" nor
        // "wider" gets the last subtitle.
        rows.push_back(Row{.kind = Kind::segmented,
                           .key = QLatin1String(k::leftPaneWidth),
                           .title = QStringLiteral("Left pane width"),
                           .subtitle = width == QLatin1String("wide")    ? QStringLiteral("Add room for longer task titles and previews")
                                       : width == QLatin1String("wider") ? QStringLiteral("Use the largest fixed sidebar width for desktop")
                                                                         : QStringLiteral("Keep today's sidebar width"),
                           .icon = QStringLiteral("width"),
                           .segmentValues = {QStringLiteral("normal"), QStringLiteral("wide"), QStringLiteral("wider")},
                           .segmentLabels = {QStringLiteral("Normal"), QStringLiteral("Wide"), QStringLiteral("Wider")},
                           .selectedSegment = width});
    }
    // The subtitle states what the current value does, so flipping the switch changes both the
    // text and checked.
    rows.push_back(toggle(k::taskContentPreviews, QStringLiteral("Task content previews"),
                          in.showConversationDescriptions ? QStringLiteral("Show prompt previews below each task")
                                                          : QStringLiteral("Hide prompt previews below each task"),
                          "preview", in.showConversationDescriptions));
    rows.push_back(toggle(k::showFullPrompt, QStringLiteral("Show full prompt"),
                          QStringLiteral("Prompts show full text instead of previews"), "prompt",
                          in.showFullPromptByDefault));
    rows.push_back(toggle(k::rememberComposerSize, QStringLiteral("Remember composer size"),
                          QStringLiteral("Keeps the resized input composer size permanently"), "composer",
                          in.rememberComposerSize));
    rows.push_back(toggle(k::autosaveBumpsActivity, QStringLiteral("Autosave bumps activity"),
                          in.bumpAutosaveActivity
                              ? QStringLiteral("Debounced autosaves can move the current task to the top")
                              : QStringLiteral("Debounced autosaves keep task ordering stable while still saving"),
                          "bolt", in.bumpAutosaveActivity));
    rows.push_back(toggle(k::copyMovesToExecuting, QStringLiteral("Copy moves OPEN tasks to EXECUTING"),
                          in.setExecutingOnCopyWhenOpen ? QStringLiteral("When you Copy, OPEN prompts move to EXECUTING")
                                                        : QStringLiteral("When you Copy, OPEN prompts stay OPEN"),
                          "copy", in.setExecutingOnCopyWhenOpen));
    rows.push_back(toggle(k::pinTopHeader, QStringLiteral("Pin top header section"),
                          in.pinSidebarHeader
                              ? QStringLiteral("Keep title, search, and project fields pinned above the list")
                              : QStringLiteral("Let title, search, and project fields scroll with the list"),
                          "pin", in.pinSidebarHeader));
    // The separator switches show the negation of the stored visibility.
    rows.push_back(toggle(k::disableStatusSeparator, QStringLiteral("Disable status separator"),
                          QStringLiteral("Hide separators between statuses"), "separator",
                          !in.statusSeparatorVisibility));
    // A visible separator (true) gives a switch that is off, a hidden one (false) a switch that is
    // on. Code that stores the switch's new value has to negate it again.
    rows.push_back(toggle(k::disablePrioritySeparator, QStringLiteral("Disable priority separator"),
                          QStringLiteral("Hide separators between priorities"), "separator",
                          !in.prioritySeparatorVisibility));
    rows.push_back(command(k::statusColors, QStringLiteral("Change status colors"),
                           QStringLiteral("Customize the color used for each task status across the app"), "colors", 0));
    // A value other than "first", an empty one included, counts as "last", so the subtitle and the
    // selected segment agree.
    const bool notesFirst = in.taskNotesPlacement == QLatin1String("first");
    rows.push_back(Row{.kind = Kind::segmented,
                       .key = QLatin1String(k::taskNotesPosition),
                       .title = QStringLiteral("Task notes position"),
                       .subtitle = notesFirst ? QStringLiteral("Show before task prompts")
                                              : QStringLiteral("Show after task prompts"),
                       .icon = QStringLiteral("notes"),
                       .accent = 1,
                       .segmentValues = {QStringLiteral("first"), QStringLiteral("last")},
                       .segmentLabels = {QStringLiteral("First"), QStringLiteral("Last")},
                       .selectedSegment = notesFirst ? QStringLiteral("first") : QStringLiteral("last")});

    rows.push_back(section(k::legal, QStringLiteral("Legal"), Kind::expandableSection, in.legalExpanded));
    // While the section is closed its header is the last row of the drawer; once open, four more
    // rows follow it.
    if (in.legalExpanded) {
        rows.push_back(command(k::terms, QStringLiteral("Terms of Use and EULA"),
                               QStringLiteral("Review the current service terms"), "terms", 0));
        rows.push_back(command(k::privacy, QStringLiteral("Privacy Policy"),
                               QStringLiteral("Review data handling and account rights"), "privacy", 0));
        rows.push_back(command(k::openSource, QStringLiteral("Open Source Notices"),
                               QStringLiteral("Review third-party component licenses"), "openSource", 1));
        Row accountDeletion = command(k::accountDeletion, QStringLiteral("Request account deletion"),
                                      QStringLiteral("Queue deletion of account and server data"), "accountDelete", 2);
        accountDeletion.tint = Row::Tint::accountDeletion;
        rows.push_back(accountDeletion);
    }
    return rows;
}

WorkspaceDrawerRowModel::WorkspaceDrawerRowModel(QObject* parent) : KeyedListModel(parent) {}

// A flat list has no children, so a valid parent gets 0. Otherwise a view that understands trees
// would find the whole list again under each row.
int WorkspaceDrawerRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant WorkspaceDrawerRowModel::data(const QModelIndex& index, int role) const
{
    // checkIndex() turns away an invalid index, one from another model and one past the last row,
    // which keeps the access below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case KindRole:
        // Sent as a plain int, like the tint below, so QML can compare it with a number or an enum
        // value.
        return int(row.kind);
    case KeyRole:
        return row.key;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case IconRole:
        return row.icon;
    case AccentRole:
        return row.accent;
    case TintRole:
        return int(row.tint);
    case CheckedRole:
        return row.checked;
    case SegmentValuesRole:
        return row.segmentValues;
    case SegmentLabelsRole:
        return row.segmentLabels;
    case SelectedSegmentRole:
        return row.selectedSegment;
    case HasPendingCountBadgeRole:
        return row.hasPendingCountBadge;
    default:
        return {};
    }
}

// QML delegates bind to these names, so renaming one breaks them without a compile error here. A
// new role needs a line in this table and a case in data(). Qt::DisplayRole has no name here, so
// QML reaches that text as title.
QHash<int, QByteArray> WorkspaceDrawerRowModel::roleNames() const
{
    return {{KindRole, "kind"},
            {KeyRole, "rowKey"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {IconRole, "icon"},
            {AccentRole, "accent"},
            {TintRole, "tint"},
            {CheckedRole, "checked"},
            {SegmentValuesRole, "segmentValues"},
            {SegmentLabelsRole, "segmentLabels"},
            {SelectedSegmentRole, "selectedSegment"},
            {HasPendingCountBadgeRole, "hasPendingCountBadge"}};
}

// Returns the first match of a linear search, or null for an unknown key or a row that is left out
// at present. The pointer leads into rows_ and may dangle after the next apply(), so it should not
// be kept.
const WorkspaceDrawerRow* WorkspaceDrawerRowModel::find(const QString& key) const
{
    for (const Row& row : rows_) {
        if (row.key == key) {
            return &row;
        }
    }
    return nullptr;
}

// Takes the list by value so that a caller can move it in. The key, not the position, tells which
// old row a new one continues: opening the Legal section keeps the keys of the rows before it and
// adds four new ones at the end.
void WorkspaceDrawerRowModel::apply(std::vector<WorkspaceDrawerRow> next)
{
    applyKeyedRows(*this, rows_, std::move(next), [](const Row& row) { return row.key; });
}

}  // namespace corvane
