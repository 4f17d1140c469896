import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// "Copy" for the remembered coding agent, and an arrow that opens the menu
// of agents. Its size is the one the card's extent counts.
AppSplitButtonSurface {
    id: split
    required property string dialogId
    signal copyRequested()
    signal menuRequested(rect sceneAnchor)

    primary: Item {
        objectName: "dialogCopyButton-" + split.dialogId
        width: label.implicitWidth + 2 * DialogCardLayout.copyLabelPaddingH
        height: Math.max(label.implicitHeight + 2 * DialogCardLayout.copyLabelPaddingV, DialogCardLayout.copyButtonMinHeight)
        DialogCardText {
            id: label
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            theme: split.theme
            role: DialogCardText.CopyLabel
            text: "Copy"
            selectable: false
        }
        // Takes the press, so the card under the button does not see it.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: split.copyRequested()
        }
    }
    secondary: Item {
        id: arrow
        objectName: "dialogCopyTargetMenuButton-" + split.dialogId
        width: DialogCardLayout.copyArrowWidth
        height: Math.max(label.implicitHeight + 2 * DialogCardLayout.copyLabelPaddingV, DialogCardLayout.copyButtonMinHeight)
        Text {
            anchors.centerIn: parent
            text: "\u25BE"
            color: split.theme.onSurfaceVariant
            font.pixelSize: 14
        }
        MouseArea {
            id: arrowArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: split.menuRequested(arrow.mapToItem(null, 0, 0, arrow.width, arrow.height))
        }
        ToolTip.visible: arrowArea.containsMouse
        ToolTip.text: "Choose prompt target"
    }
}
