import QtQuick
import Corvane.App

// One row of the drawer, drawn by its kind: the hint card, a section title,
// the "Legal" header, a command, a switch or a segmented choice, or the
// theme and wallpaper selectors. Rows are 8 px apart, a section title has
// 10 px more above it. A tap goes to the drawer's state, which decides.
Item {
    id: row
    required property int index
    required property int kind
    required property string rowKey
    required property string title
    required property string subtitle
    required property string icon
    required property int accent
    required property int tint
    required property bool checked
    required property var segmentValues
    required property var segmentLabels
    required property string selectedSegment
    required property bool hasPendingCountBadge
    required property WorkspaceDrawerState drawerState
    required property AppThemeState theme
    property real slideOffset: 0
    signal revealRequested(Item item)

    readonly property bool sectionTitle: kind === WorkspaceDrawerRowModel.Section
                                         || kind === WorkspaceDrawerRowModel.ExpandableSection
    readonly property real gap: index === 0 ? 0 : (sectionTitle ? 18 : 8)

    implicitHeight: gap + loader.implicitHeight
    height: implicitHeight

    Loader {
        id: loader
        y: row.gap
        width: row.width
        height: implicitHeight
        sourceComponent: row.kind === WorkspaceDrawerRowModel.HintCard ? hintCard
                         : row.sectionTitle ? separator
                         : row.kind === WorkspaceDrawerRowModel.ThemeSelector ? themeRow
                         : row.kind === WorkspaceDrawerRowModel.WallpaperSelector ? wallpaperRow
                         : row.kind === WorkspaceDrawerRowModel.Segmented ? segmentedRow
                         : tile
    }


    // The components below read this row's roles through its id, which the
    // linter cannot follow into a component.
    // qmllint disable unqualified
    Component {
        id: hintCard
        DrawerShortcutHintCard {
            objectName: row.rowKey
            theme: row.theme
            title: row.title
            text: row.subtitle
        }
    }

    Component {
        id: separator
        DrawerSectionSeparator {
            objectName: row.rowKey
            theme: row.theme
            title: row.title
            expandable: row.kind === WorkspaceDrawerRowModel.ExpandableSection
            expanded: row.checked
            onToggled: row.drawerState.activate(row.rowKey)
            onActiveFocusChanged: if (activeFocus) row.revealRequested(this)
        }
    }

    Component {
        id: tile
        DrawerMenuTile {
            id: tileItem
            objectName: row.rowKey
            theme: row.theme
            title: row.title
            subtitle: row.subtitle
            icon: row.icon
            accent: row.accent
            tint: row.tint
            onTapped: row.drawerState.activate(row.rowKey)
            onActiveFocusChanged: if (activeFocus) row.revealRequested(this)

            PendingSyncCountBadge {
                visible: row.hasPendingCountBadge
                theme: row.theme
                count: row.drawerState.pendingSyncCount
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }
            AppSwitch {
                id: toggle
                objectName: row.rowKey + "-switch"
                visible: row.kind === WorkspaceDrawerRowModel.Toggle
                theme: row.theme
                focusPolicy: Qt.NoFocus
                checked: row.checked
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                onToggled: {
                    row.drawerState.setSwitch(row.rowKey, checked)
                    // The row's value decides what shows, not the switch's own.
                    checked = Qt.binding(() => row.checked)
                }
            }
        }
    }

    Component {
        id: segmentedRow
        DrawerMenuTile {
            objectName: row.rowKey
            theme: row.theme
            title: row.title
            subtitle: row.subtitle
            icon: row.icon
            accent: row.accent
            tappable: false
            below: DrawerSegmentedButton {
                objectName: row.rowKey + "-segments"
                theme: row.theme
                values: row.segmentValues
                labels: row.segmentLabels
                selected: row.selectedSegment
                keyPrefix: row.rowKey + "-segment-"
                onChosen: (value) => row.drawerState.chooseSegment(row.rowKey, value)
            }
        }
    }

    Component {
        id: themeRow
        DrawerThemeSelectorRow {
            theme: row.theme
            controller: row.drawerState.themeSelector
            slideOffset: row.slideOffset
            icon: row.icon
            accent: row.accent
        }
    }

    Component {
        id: wallpaperRow
        DrawerBackgroundImageSelectorRow {
            theme: row.theme
            controller: row.drawerState.wallpaperSelector
            slideOffset: row.slideOffset
            icon: row.icon
            accent: row.accent
        }
    }
    // qmllint enable unqualified
}
