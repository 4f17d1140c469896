import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The project the workspace is filtered to, with its task counts, on a
// two-segment button; either segment opens the project menu below it.
Item {
    id: picker
    required property SidebarProjectPickerState pickerState
    required property AppThemeState theme

    objectName: "workspaceProjectPicker"
    implicitHeight: 26

    function openMenu() {
        if (!button.visible || button.width <= 0)
            return
        const origin = button.mapToItem(null, 0, 0)
        picker.pickerState.showMenu(Qt.rect(origin.x, origin.y, button.width, button.height), menuRow)
    }

    // A keyboard request waits while the picker has no box on screen (the
    // narrow layout shows the pane) and opens the menu once it has one.
    readonly property bool usable: visible && width > 0
    onUsableChanged: usable ? pickerState.attachView() : pickerState.detachView()
    Component.onCompleted: if (usable) pickerState.attachView()
    Component.onDestruction: pickerState.detachView()

    Connections {
        target: picker.pickerState
        function onOpenRequested() { picker.openMenu() }
    }

    ToolTip.visible: button.hovered
    ToolTip.text: pickerState.tooltip
    ToolTip.delay: 500

    AppSplitButtonSurface {
        id: button
        anchors.fill: parent
        theme: picker.theme
        expandPrimary: true
        onPrimaryTapped: picker.openMenu()
        primary: Item {
            objectName: "workspaceProjectPickerPrimaryButton"
            width: parent ? parent.width : 0
            height: 26
            Row {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 14
                spacing: 8
                SearchGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 15
                    height: 15
                    kind: "folder"
                    color: picker.theme.onSurfaceVariant
                }
                Text {
                    objectName: "workspaceProjectPickerLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 23
                    text: picker.pickerState.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: picker.theme.onSurface
                }
            }
        }
        secondary: AbstractButton {
            objectName: "workspaceProjectPickerMenuButton"
            width: 32
            height: 26
            focusPolicy: Qt.NoFocus
            onClicked: picker.openMenu()
            contentItem: Item {
                SidebarGlyph {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    kind: picker.pickerState.menuOpen ? "arrowUp" : "arrowDown"
                    color: picker.theme.onSurfaceVariant
                }
            }
            background: Item {}
        }
    }

    Component {
        id: menuRow
        SidebarProjectMenuRow {}
    }
}
