pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// The status filter's state on its picker: three status dots while every
// status shows, a funnel with a badge while the filter narrows the board.
Item {
    id: glyph
    required property WorkspaceBoardState boardState
    required property StatusColorVisuals statusColors
    required property AppThemeState theme
    property real size: 11

    width: 1.5 * size
    height: 1.5 * size

    Item {
        objectName: "conversation-status-filter-glyph-all"
        anchors.fill: parent
        visible: glyph.boardState.allStatusesSelected
        Repeater {
            model: [["DRAFT", 0.72, 0], ["OPEN", 0.78, 0.5], ["DONE", 0.72, 1]]
            delegate: Rectangle {
                required property var modelData
                readonly property real diameter: modelData[1] * glyph.size
                width: diameter
                height: diameter
                radius: diameter / 2
                x: modelData[2] * (glyph.width - diameter)
                y: (glyph.height - diameter) / 2
                color: glyph.statusColors.revision >= 0 ? glyph.boardState.statusAccent(glyph.statusColors, modelData[0]) : "transparent"
            }
        }
    }
    Item {
        objectName: "conversation-status-filter-glyph-filtered"
        anchors.fill: parent
        visible: !glyph.boardState.allStatusesSelected
        SidebarGlyph {
            anchors.centerIn: parent
            width: 1.45 * glyph.size
            height: width
            kind: "filter"
            color: glyph.theme.tokens.activeFilterForeground
        }
        Rectangle {
            width: 0.42 * glyph.size + 2 * border.width
            height: width
            radius: width / 2
            x: parent.width + 1 - width / 2
            y: -1 - width / 2
            color: glyph.theme.tokens.activeFilterBorder
            border.width: 0.1 * glyph.size
            border.color: glyph.theme.surface
        }
    }
}
