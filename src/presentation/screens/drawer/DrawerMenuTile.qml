import QtQuick
import Corvane.App

// One row of the drawer: the icon badge, the bold title with the small
// subtitle beneath it (shown when it has text), the trailing views, and a
// chevron pointing right. The whole row is the tap target (Enter and Space
// too). The two destructive rows are tinted with the theme's error colours.
FocusScope {
    id: tile
    required property AppThemeState theme
    property string title
    property string subtitle
    property string icon
    property int accent: 0
    // 0 none, 1 project deletion, 2 account deletion.
    property int tint: 0
    property bool tappable: true
    default property alias trailing: trailingRow.data
    // A view under the title (the segmented choice).
    property Item below: null
    readonly property bool hovered: area.containsMouse
    readonly property color tintBorder: tint === 1 ? Qt.alpha(theme.error, 0.22)
                                        : tint === 2 ? Qt.alpha(theme.error, 0.2) : "transparent"
    signal tapped()

    implicitHeight: Math.max(60, textColumn.implicitHeight + 24) + (below ? below.implicitHeight + 12 : 0)
    activeFocusOnTab: tappable

    onBelowChanged: if (below) below.parent = belowSlot

    AppSurface {
        anchors.fill: parent
        radius: 16
        color: tile.tint === 1 ? Qt.alpha(tile.theme.errorContainer, 0.34)
               : tile.tint === 2 ? Qt.alpha(tile.theme.errorContainer, 0.28)
               : tile.theme.panelSurface(tile.theme.baseSurface)
        hasBorder: true
        borderWidth: tile.activeFocus ? 2 : 1
        borderColor: tile.activeFocus ? tile.theme.primary
                     : tile.tint !== 0 ? tile.tintBorder : tile.theme.tokens.surfaceCardOutline
        shadowColor: tile.tint !== 0 ? Qt.alpha(tile.tintBorder, 0.14) : Qt.alpha(tile.theme.shadow, 0.08)
        shadowBlur: tile.tint !== 0 ? 18 : 12
        shadowOffsetY: 6
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: tile.theme.onSurface
        opacity: tile.tappable && tile.hovered ? 0.04 : 0
    }

    GradientIconBadge {
        id: badge
        x: 14
        y: 14
        theme: tile.theme
        icon: tile.icon
        accent: tile.accent
    }

    Column {
        id: textColumn
        x: badge.x + badge.width + 12
        // A title alone stands centred beside the badge, not on a blank line.
        y: Math.max(12, (Math.max(60, implicitHeight + 24) - implicitHeight) / 2)
        width: trailingRow.x - x - 8
        spacing: 2
        Text {
            objectName: tile.objectName + "-title"
            width: parent.width
            text: tile.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            font.weight: Font.Bold
            color: tile.theme.onSurface
        }
        Text {
            objectName: tile.objectName + "-subtitle"
            width: parent.width
            visible: tile.subtitle.trim().length > 0
            text: tile.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: tile.theme.onSurfaceVariant
        }
    }

    Row {
        id: trailingRow
        x: chevron.x - width - (width > 0 ? 8 : 0)
        y: Math.max(12, (Math.max(60, textColumn.implicitHeight + 24) - height) / 2)
        spacing: 8
    }

    DrawerGlyph {
        id: chevron
        visible: tile.tappable
        x: tile.width - (visible ? width + 12 : 4)
        y: (Math.max(60, textColumn.implicitHeight + 24) - height) / 2
        width: 18
        height: 18
        kind: "chevronRight"
        color: tile.theme.onSurfaceVariant
    }

    Item {
        id: belowSlot
        x: 14
        y: Math.max(60, textColumn.implicitHeight + 24) - 4
        width: tile.width - 28
        height: tile.below ? tile.below.implicitHeight : 0
    }

    MouseArea {
        id: area
        anchors.fill: parent
        z: -1
        hoverEnabled: true
        enabled: tile.tappable
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }

    Keys.onPressed: (event) => {
        if (tile.tappable && event.modifiers === Qt.NoModifier
            && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            tile.tapped()
            event.accepted = true
        }
    }
}
