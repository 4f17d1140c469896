pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// One wallpaper section in an outlined box: the header (title, how many
// images, a chevron up while open) and, while open, its rows. Opening and
// closing grows or shrinks the box downwards over 180 ms.
Item {
    id: section
    required property var modelData
    required property AppThemeState theme
    property bool expanded: false
    property bool toggled: false
    onExpandedChanged: toggled = true
    readonly property var sectionData: modelData
    signal toggle()
    signal chosen(string slug)
    signal revealRequested(Item item)

    implicitHeight: box.height + 6
    height: implicitHeight

    Rectangle {
        id: box
        width: section.width
        height: header.height + body.height
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: section.theme.outlineVariant
        clip: true

        FocusScope {
            id: header
            objectName: section.sectionData.headerKey
            width: parent.width
            height: 40
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: section.sectionData.title
            Accessible.checkable: true
            Accessible.checked: section.expanded
            onActiveFocusChanged: if (activeFocus) section.revealRequested(header)

            Rectangle {
                anchors.fill: parent
                anchors.margins: 2
                radius: 8
                color: section.theme.onSurface
                opacity: header.activeFocus || headerArea.containsMouse ? 0.08 : 0
            }
            Text {
                id: headerTitle
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: section.sectionData.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Bold
                color: section.theme.onSurface
            }
            Text {
                objectName: section.sectionData.headerKey + "-count"
                x: headerTitle.x + headerTitle.width + 8
                anchors.verticalCenter: parent.verticalCenter
                text: section.sectionData.count
                font.pixelSize: 12
                color: section.theme.onSurfaceVariant
            }
            DrawerGlyph {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                kind: section.expanded ? "chevronUp" : "chevronDown"
                color: section.theme.onSurfaceVariant
            }
            MouseArea {
                id: headerArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: section.toggle()
            }
            Keys.onPressed: (event) => {
                if (event.modifiers === Qt.NoModifier
                    && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
                    section.toggle()
                    event.accepted = true
                }
            }
        }

        Item {
            id: body
            y: header.height
            width: parent.width
            height: section.expanded ? rows.implicitHeight : 0
            // Only a toggle animates: a section open from the start is
            // laid out at its full height.
            Behavior on height {
                enabled: section.toggled
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }

            Column {
                id: rows
                objectName: section.sectionData.key
                width: parent.width
                visible: section.expanded || body.height > 0
                enabled: section.expanded
                Repeater {
                    model: section.expanded || body.height > 0 ? section.sectionData.images : []
                    delegate: BackgroundImageMenuRow {
                        id: imageRow
                        required property var modelData
                        objectName: modelData.key
                        width: rows.width
                        theme: section.theme
                        title: modelData.title
                        description: modelData.description
                        selected: modelData.selected
                        onActivated: section.chosen(imageRow.modelData.slug)
                        onActiveFocusChanged: if (activeFocus) section.revealRequested(imageRow)
                        AppBackgroundImagePreviewSwatch {
                            width: 38
                            height: 24
                            theme: imageRow.theme
                            source: imageRow.modelData.thumbnail
                        }
                    }
                }
            }
        }
    }
}
