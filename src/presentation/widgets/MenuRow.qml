import QtQuick
import Corvane.App

// One row of a workspace menu: focusable, highlighted on hover and focus,
// activated by a tap, Enter or Space. Up and Down move along the card's rows.
FocusScope {
    id: row
    required property AppThemeState theme
    property string label
    property color labelColor: "transparent"
    property bool enabledRow: true
    property real leftInset: 12
    property real rightInset: 12
    readonly property bool hovered: area.containsMouse
    default property alias trailing: trailingRow.data
    property alias leading: leadingRow.data
    // A caller's own row view, between the insets.
    property alias custom: customSlot.data

    signal activated()
    signal entered()
    signal exited()
    // Keys the row does not use itself; set accepted to keep them.
    signal otherKey(var event)
    signal dismissRequested()

    height: 36
    activeFocusOnTab: true

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: 8
        color: row.theme.onSurface
        opacity: row.enabledRow && (row.hovered || row.activeFocus) ? 0.08 : 0
    }

    Row {
        id: leadingRow
        x: row.leftInset
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }

    Text {
        objectName: row.objectName + "-label"
        x: row.leftInset + (leadingRow.width > 0 ? leadingRow.width + 8 : 0)
        width: row.width - x - row.rightInset - (trailingRow.width > 0 ? trailingRow.width + 8 : 0)
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 14
        color: !row.enabledRow ? row.theme.onSurfaceVariant
                               : (row.labelColor.a > 0 ? row.labelColor : row.theme.onSurface)
    }

    Item {
        id: customSlot
        x: row.leftInset
        width: row.width - row.leftInset - row.rightInset
        height: row.height
    }

    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: row.rightInset
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        layoutDirection: Qt.RightToLeft
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: row.enabledRow ? Qt.PointingHandCursor : Qt.ArrowCursor
        onEntered: row.entered()
        onExited: row.exited()
        onClicked: if (row.enabledRow) row.activated()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
            const next = row.nextItemInFocusChain(event.key === Qt.Key_Down)
            if (next && next.parent === row.parent)
                next.forceActiveFocus()
            event.accepted = true
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
                   && event.modifiers === Qt.NoModifier || event.key === Qt.Key_Enter) {
            if (row.enabledRow)
                row.activated()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape) {
            row.dismissRequested()
            event.accepted = true
        } else {
            row.otherKey(event)
        }
    }
}
