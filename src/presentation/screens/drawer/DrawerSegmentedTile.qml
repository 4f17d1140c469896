import QtQuick
import Corvane.App

// A row of the drawer offering a choice of a few values: the tile with the
// segmented buttons under its title.
DrawerMenuTile {
    id: segmented
    required property WorkspaceDrawerRowView row

    objectName: row.rowKey
    theme: row.theme
    title: row.title
    subtitle: row.subtitle
    icon: row.icon
    accent: row.accent
    tappable: false
    below: DrawerSegmentedButton {
        objectName: segmented.row.rowKey + "-segments"
        theme: segmented.row.theme
        values: segmented.row.segmentValues
        labels: segmented.row.segmentLabels
        selected: segmented.row.selectedSegment
        keyPrefix: segmented.row.rowKey + "-segment-"
        onChosen: (value) => segmented.row.drawerState.chooseSegment(segmented.row.rowKey, value)
    }
}
