// What the navigation drawer lists, top to bottom: the hint card, the
// section titles and every row with its title, subtitle, key and kind, as a
// pure function of the settings it shows, and the list model the drawer's
// view builds its rows from (rows applied by key, so a flipped switch keeps
// its row and its focus).
#pragma once

#include "presentation/widgets/keyed_rows.h"

#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace corvane {

enum class TaskNotesPlacement;
enum class DesktopLeftPaneWidth;

struct WorkspaceDrawerRow {
    enum class Kind { hintCard, section, expandableSection, command, toggle, segmented, themeSelector, wallpaperSelector };
    // The two destructive rows are tinted with the theme's error colours.
    enum class Tint { none, projectDeletion, accountDeletion };

    Kind kind = Kind::command;
    QString key{};
    QString title{};
    QString subtitle{};
    // The glyph of the row's icon badge, and which accent pair fills it.
    QString icon{};
    int accent = 0;
    Tint tint = Tint::none;
    bool checked = false;   // a switch's value, a section's expansion
    QStringList segmentValues{};
    QStringList segmentLabels{};
    QString selectedSegment{};
    bool hasPendingCountBadge = false;

    bool operator==(const WorkspaceDrawerRow&) const = default;
};

// Everything the rows depend on.
struct WorkspaceDrawerRowInputs {
    bool isDesktopLayout = true;
    bool hasSyncAlerts = false;
    bool legalExpanded = false;
    bool showConversationDescriptions = false;
    bool showFullPromptByDefault = false;
    bool rememberComposerSize = false;
    bool bumpAutosaveActivity = false;
    bool setExecutingOnCopyWhenOpen = false;
    bool pinSidebarHeader = true;
    bool statusSeparatorVisibility = true;
    bool prioritySeparatorVisibility = true;
    QString taskNotesPlacement = QStringLiteral("last");
    QString desktopLeftPaneWidth = QStringLiteral("normal");
    // "Control" here; the hint names the modifier this platform listens to.
    QString shortcutModifierLabel = QStringLiteral("Control");
};

// The keys of the rows the drawer runs as commands or settings.
namespace drawer_keys {
inline constexpr const char* hintCard = "drawerShortcutsHintCard";
inline constexpr const char* projectSettings = "drawerSectionSeparator-projectSettings";
inline constexpr const char* accountSettings = "drawerSectionSeparator-accountSettings";
inline constexpr const char* uiSettings = "drawerSectionSeparator-uiSettings";
inline constexpr const char* legal = "drawerSectionSeparator-legalSettings";
inline constexpr const char* deleteProject = "drawerDeleteProjectTile";
inline constexpr const char* backupData = "drawerBackupDataTile";
inline constexpr const char* importBackup = "drawerImportBackupTile";
inline constexpr const char* syncAccount = "drawerSyncAccountTile";
inline constexpr const char* syncNow = "drawerSyncNowTile";
inline constexpr const char* checkForUpdates = "drawerCheckForUpdatesTile";
inline constexpr const char* syncAlerts = "drawerSyncAlertsTile";
inline constexpr const char* theme = "drawerThemeMenuButton";
inline constexpr const char* wallpaper = "drawerBackgroundImageMenuButton";
inline constexpr const char* leftPaneWidth = "drawerLeftPaneWidthTile";
inline constexpr const char* taskContentPreviews = "drawerTaskContentPreviewsTile";
inline constexpr const char* showFullPrompt = "drawerShowFullPromptTile";
inline constexpr const char* rememberComposerSize = "drawerRememberComposerSizeTile";
inline constexpr const char* autosaveBumpsActivity = "drawerAutosaveBumpsActivityTile";
inline constexpr const char* copyMovesToExecuting = "drawerCopyMovesToExecutingTile";
inline constexpr const char* pinTopHeader = "drawerPinTopHeaderTile";
inline constexpr const char* disableStatusSeparator = "drawerDisableStatusSeparatorTile";
inline constexpr const char* disablePrioritySeparator = "drawerDisablePrioritySeparatorTile";
inline constexpr const char* statusColors = "drawerStatusColorsTile";
inline constexpr const char* taskNotesPosition = "drawerTaskNotesPositionTile";
inline constexpr const char* terms = "drawerTermsTile";
inline constexpr const char* privacy = "drawerPrivacyPolicyTile";
inline constexpr const char* openSource = "drawerOpenSourceNoticesTile";
inline constexpr const char* accountDeletion = "drawerRequestAccountDeletionTile";
}  // namespace drawer_keys

std::vector<WorkspaceDrawerRow> workspaceDrawerRows(const WorkspaceDrawerRowInputs& inputs);

class WorkspaceDrawerRowModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the drawer's state")

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        TitleRole,
        SubtitleRole,
        IconRole,
        AccentRole,
        TintRole,
        CheckedRole,
        SegmentValuesRole,
        SegmentLabelsRole,
        SelectedSegmentRole,
        HasPendingCountBadgeRole,
    };
    Q_ENUM(Role)
    // The kinds as the view reads them.
    enum Kind { HintCard, Section, ExpandableSection, Command, Toggle, Segmented, ThemeSelector, WallpaperSelector };
    Q_ENUM(Kind)

    explicit WorkspaceDrawerRowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<WorkspaceDrawerRow>& rows() const { return rows_; }
    const WorkspaceDrawerRow* find(const QString& key) const;
    void apply(std::vector<WorkspaceDrawerRow> next);

private:
    std::vector<WorkspaceDrawerRow> rows_;
};

}  // namespace corvane
