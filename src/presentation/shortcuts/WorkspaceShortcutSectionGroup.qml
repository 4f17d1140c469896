pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// One section of the guide: a separator with the title, then its rows.
Column {
    id: group
    required property workspaceShortcutGuideSection modelData
    required property workspaceShortcutGuideStyle style

    objectName: "workspaceShortcutSection:" + modelData.title
    spacing: 2

    Item {
        width: group.width
        height: 22
        Rectangle {
            id: dot
            anchors.verticalCenter: parent.verticalCenter
            width: 4
            height: 4
            radius: 2
            color: group.style.mutedColor
        }
        Text {
            id: title
            anchors.left: dot.right
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: group.modelData.title
            textFormat: Text.PlainText
            color: group.style.mutedColor
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 0.6
        }
        Rectangle {
            anchors.left: title.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 1
            color: group.style.mutedColor
            opacity: 0.28
        }
    }

    Repeater {
        model: group.modelData.items
        delegate: WorkspaceShortcutGuideItemRow {
            width: group.width
            style: group.style
        }
    }
}
