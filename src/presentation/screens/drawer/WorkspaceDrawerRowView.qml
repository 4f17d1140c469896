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

    // Each kind's view is a file of its own that takes this row and binds
    // to what it shows.
    Loader {
        id: loader
        y: row.gap
        width: row.width
        height: implicitHeight
        readonly property string file: row.kind === WorkspaceDrawerRowModel.HintCard ? "DrawerShortcutHintCard.qml"
                                       : row.sectionTitle ? "DrawerSectionSeparator.qml"
                                       : row.kind === WorkspaceDrawerRowModel.ThemeSelector ? "DrawerThemeSelectorRow.qml"
                                       : row.kind === WorkspaceDrawerRowModel.WallpaperSelector ? "DrawerBackgroundImageSelectorRow.qml"
                                       : row.kind === WorkspaceDrawerRowModel.Segmented ? "DrawerSegmentedTile.qml"
                                       : "DrawerCommandTile.qml"
        // The change handler runs once already while the row is made, before
        // Component.onCompleted: each file is made once, not twice.
        property string shownFile
        onFileChanged: show()
        Component.onCompleted: show()
        function show() {
            if (shownFile === file)
                return
            shownFile = file
            setSource(Qt.resolvedUrl(file), { row: row })
        }
    }
}
