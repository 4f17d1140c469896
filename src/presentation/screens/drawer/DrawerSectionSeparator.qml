import QtQuick
import Corvane.App

// A section title (small, bold, letter-spaced) with a 1 px rule fading out
// towards the end. The "Legal" header also shows a chevron (up when open)
// and toggles on a tap, Enter or Space.
FocusScope {
    id: separator
    required property WorkspaceDrawerRowView row
    readonly property AppThemeState theme: row.theme
    readonly property string title: row.title
    readonly property bool expandable: row.kind === WorkspaceDrawerRowModel.ExpandableSection
    readonly property bool expanded: row.checked

    // A tap goes to the drawer's state, which decides.
    function toggle() {
        row.drawerState.activate(row.rowKey)
    }

    objectName: row.rowKey
    implicitHeight: 22
    onActiveFocusChanged: if (activeFocus) row.revealRequested(separator)
    activeFocusOnTab: expandable
    Accessible.role: expandable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.checkable: expandable
    Accessible.checked: expanded

    Text {
        id: label
        objectName: separator.objectName + "-title"
        anchors.verticalCenter: parent.verticalCenter
        text: separator.title
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.6
        color: separator.activeFocus ? separator.theme.primary : separator.theme.onSurfaceVariant
    }
    DrawerGlyph {
        id: chevron
        visible: separator.expandable
        x: label.width + 4
        anchors.verticalCenter: parent.verticalCenter
        width: visible ? 16 : 0
        height: 16
        kind: separator.expanded ? "chevronUp" : "chevronDown"
        color: separator.theme.onSurfaceVariant
    }
    Rectangle {
        x: chevron.x + chevron.width + 8
        width: separator.width - x
        height: 1
        anchors.verticalCenter: parent.verticalCenter
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: separator.theme.outlineVariant }
            GradientStop { position: 1; color: Qt.alpha(separator.theme.outlineVariant, 0) }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: separator.expandable
        cursorShape: Qt.PointingHandCursor
        onClicked: separator.toggle()
    }
    Keys.onPressed: (event) => {
        if (separator.expandable && event.modifiers === Qt.NoModifier
            && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            separator.toggle()
            event.accepted = true
        }
    }
}
