import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One tab of the legal page.
AbstractButton {
    id: tab
    required property int index
    required property string modelData
    required property AppThemeState theme
    required property bool current

    objectName: "legalDocumentTab" + index
    text: modelData
    focusPolicy: Qt.TabFocus
    leftPadding: 14
    rightPadding: 14
    implicitWidth: implicitContentWidth + leftPadding + rightPadding

    contentItem: Text {
        text: tab.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 14
        font.weight: tab.current ? Font.DemiBold : Font.Medium
        color: tab.current ? tab.theme.primary : tab.theme.onSurfaceVariant
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: 3
            radius: 8
            color: tab.theme.onSurface
            opacity: tab.down ? 0.10 : (tab.hovered || tab.visualFocus ? 0.05 : 0)
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 3
            radius: 1.5
            visible: tab.current
            color: tab.theme.primary
        }
    }
}
