import QtQuick
import Corvane.App

// A quick action that is on or off: its icon at 18 px, selected while on,
// the tooltip saying which; a press asks for the other value.
QuickActionButton {
    id: toggle
    required property bool value
    required property string glyph
    signal changeRequested(bool value)

    selected: value
    onClicked: toggle.changeRequested(!toggle.value)

    contentItem: Item {
        SidebarGlyph {
            anchors.centerIn: parent
            width: 18
            height: 18
            kind: toggle.glyph
            color: toggle.foreground
        }
    }
}
