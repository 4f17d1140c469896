import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The selected status: its name and description, "Default" while its colour
// is custom, and a preview of its colour as the lists use it.
Item {
    id: inspector
    objectName: "statusColorInspector"
    required property StatusColorSettingsState settings
    required property AppThemeState theme

    readonly property statusColorVisual visual: settings.selectedVisual

    implicitHeight: header.height + 18 + panel.implicitHeight

    Item {
        id: header
        width: inspector.width
        height: Math.max(titles.implicitHeight, resetButton.visible ? resetButton.implicitHeight : 0)

        Column {
            id: titles
            anchors { left: parent.left; right: resetButton.visible ? resetButton.left : parent.right; rightMargin: 8 }
            spacing: 4
            Text {
                objectName: "statusColorInspectorTitle"
                width: parent.width
                text: inspector.settings.selectedLabel
                color: inspector.theme.onSurface
                font.pixelSize: 22
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Text {
                objectName: "statusColorInspectorDescription"
                width: parent.width
                text: inspector.settings.selectedDescription
                color: inspector.theme.onSurfaceVariant
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
        Button {
            id: resetButton
            objectName: "statusColorDefault"
            anchors { right: parent.right; top: parent.top }
            visible: !inspector.settings.selectedUsesDefault
            flat: true
            focusPolicy: Qt.NoFocus
            text: "\u21B6  Default"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            palette.buttonText: inspector.theme.primary
            onClicked: inspector.settings.resetSelectedStatus()
        }
    }

    Rectangle {
        id: panel
        objectName: "statusColorInspectorPanel"
        y: header.height + 18
        width: inspector.width
        height: Math.max(implicitHeight, inspector.height - y)
        implicitHeight: panelContent.implicitHeight + 36
        radius: 20
        color: inspector.settings.inspectorFill(inspector.visual.softBackground, inspector.theme.surface)
        border.color: inspector.visual.border
        border.width: 1

        Column {
            id: panelContent
            x: 18
            y: 18
            width: panel.width - 36
            spacing: 16

            Row {
                spacing: 16
                Item {
                    width: 52
                    height: 52
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 4
                        anchors.bottomMargin: -4
                        anchors.leftMargin: -2
                        anchors.rightMargin: -2
                        radius: width / 2
                        color: inspector.visual.tint
                    }
                    Rectangle {
                        objectName: "statusColorSwatch"
                        anchors.fill: parent
                        radius: width / 2
                        color: inspector.visual.accent
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    StatusPreviewChip {
                        text: inspector.settings.selectedLabel
                        colors: inspector.visual
                    }
                    Row {
                        spacing: 8
                        StatusInfoPill {
                            objectName: "statusColorHexPill"
                            text: inspector.settings.selectedHexCode
                            fillColor: inspector.theme.surfaceContainerLow
                            textColor: inspector.theme.onSurfaceVariant
                        }
                        StatusInfoPill {
                            objectName: "statusColorUsagePill"
                            text: inspector.settings.selectedUsesDefault ? "Default" : "Custom"
                            fillColor: inspector.settings.selectedUsesDefault ? inspector.theme.surfaceContainerLow
                                                                               : inspector.visual.softBackground
                            textColor: inspector.settings.selectedUsesDefault ? inspector.theme.onSurfaceVariant
                                                                               : inspector.visual.foreground
                        }
                    }
                }
            }

            Item {
                width: panelContent.width
                height: 12
                StatusMiniPreviewDot {
                    id: bigDot
                    anchors.verticalCenter: parent.verticalCenter
                    accent: inspector.visual.accent
                    diameter: 12
                }
                Rectangle {
                    anchors { left: bigDot.right; leftMargin: 10; right: smallDot.left; rightMargin: 10; verticalCenter: parent.verticalCenter }
                    height: 10
                    radius: 5
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: inspector.visual.softBackground }
                        GradientStop { position: 0.5; color: inspector.settings.withAlpha(inspector.visual.accent, 0.28) }
                        GradientStop { position: 1; color: inspector.settings.withAlpha(inspector.visual.accent, 0.86) }
                    }
                }
                StatusMiniPreviewDot {
                    id: smallDot
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    accent: inspector.visual.accent
                    diameter: 8
                }
            }
        }
    }
}
