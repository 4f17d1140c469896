import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One saved version: its number, why it was saved, a copy button for a
// manual save and when it was saved, over the version's selectable text.
Item {
    id: entry
    required property AppThemeState theme
    required property int index
    required property string key
    required property string versionLabel
    required property string reasonText
    required property bool canCopy
    required property string createdText
    required property string content
    signal copyRequested(int index)

    objectName: "versionHistoryEntry-" + key
    implicitHeight: header.height + 6 + body.implicitHeight

    Item {
        id: header
        width: parent.width
        height: Math.max(badge.height, copyButton.visible ? copyButton.height : 0, created.implicitHeight)

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            MetaBadge {
                id: badge
                objectName: "versionHistoryBadge-" + entry.key
                anchors.verticalCenter: parent.verticalCenter
                theme: entry.theme
                label: entry.versionLabel
                decorated: true
            }
            Text {
                objectName: "versionHistoryReason-" + entry.key
                anchors.verticalCenter: parent.verticalCenter
                text: entry.reasonText
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: entry.theme.onSurfaceVariant
            }
            Item {
                id: copyButton
                objectName: "versionHistoryCopyButton-" + entry.key
                visible: entry.canCopy
                anchors.verticalCenter: parent.verticalCenter
                // 4 px after the reason (6 of the row less 2 here).
                width: 26
                height: 26
                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: -2
                    radius: 6
                    color: copyArea.containsMouse ? entry.theme.tokens.subtleSelectionSurface : "transparent"
                }
                // Two overlapping sheets: the copy mark.
                Rectangle {
                    x: 7; y: 5; width: 10; height: 12; radius: 2
                    color: "transparent"
                    border.width: 1.5
                    border.color: entry.theme.onSurfaceVariant
                }
                Rectangle {
                    x: 10; y: 8; width: 10; height: 12; radius: 2
                    color: entry.theme.surface
                    border.width: 1.5
                    border.color: entry.theme.onSurfaceVariant
                }
                MouseArea {
                    id: copyArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: entry.copyRequested(entry.index)
                }
                ToolTip.visible: copyArea.containsMouse
                ToolTip.text: "Copy version text"
            }
        }
        Text {
            id: created
            objectName: "versionHistoryCreated-" + entry.key
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: entry.createdText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: entry.theme.onSurfaceVariant
        }
    }

    TextEdit {
        id: body
        objectName: "versionHistoryContent-" + entry.key
        y: header.height + 6
        width: parent.width
        text: entry.content
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        font.pixelSize: 14
        color: entry.theme.onSurface
        selectionColor: Qt.alpha(entry.theme.primary, 0.22)
        selectedTextColor: entry.theme.onSurface
    }
}
