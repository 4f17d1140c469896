pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// The attachments of one prompt as 54 px tiles that wrap; four until the
// "+n" tile asks for all of them.
Flow {
    id: strip
    required property AppThemeState theme
    required property DialogCardServices services
    required property AttachmentStripRows attachments
    required property bool showAll
    signal showMore()

    spacing: DialogCardLayout.wrapSpacing
    readonly property int hidden: attachments && !showAll ? attachments.hiddenWhenCollapsed : 0

    Repeater {
        model: strip.attachments ? (strip.showAll ? strip.attachments.rows : strip.attachments.collapsedRows) : []
        delegate: AttachmentStripTile {
            required property var modelData
            theme: strip.theme
            services: strip.services
            tile: modelData
        }
    }
    Rectangle {
        objectName: "attachmentStripMoreTile"
        visible: strip.hidden > 0
        width: DialogCardLayout.tileSize
        height: DialogCardLayout.tileSize
        radius: 10
        color: strip.theme.tokens.attachmentThumbnailSurface
        border.color: strip.theme.tokens.attachmentBorder
        Text {
            anchors.centerIn: parent
            text: "+" + strip.hidden
            color: strip.theme.onSurface
            font.pixelSize: 13
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: strip.showMore()
        }
    }
}
