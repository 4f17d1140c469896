pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The page's tabs under its title: scrolls sideways when the window is too
// narrow for them; the current tab is underlined in the primary colour.
Item {
    id: bar
    required property var titles
    required property int currentTab
    required property AppThemeState theme
    signal tabClicked(int index)

    implicitHeight: 46

    Flickable {
        id: strip
        anchors.fill: parent
        contentWidth: row.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: row
            x: 16
            height: strip.height
            spacing: 4

            Repeater {
                model: bar.titles
                delegate: LegalDocumentTabButton {
                    theme: bar.theme
                    current: index === bar.currentTab
                    height: row.height
                    onClicked: bar.tabClicked(index)
                }
            }
        }
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: bar.theme.outlineVariant
    }
}
