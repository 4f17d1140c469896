pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// The shortcut guide over the workspace. It is shown while the controller's
// value is true, fading in over 85 ms, and disappears at once on release.
Item {
    id: overlay
    required property ControlShortcutsOverlayController controller
    required property var sections
    required property string title
    required property AppThemeState theme
    readonly property workspaceShortcutGuideStyle rowStyle: WorkspaceShortcutGuide.overlayStyle
    readonly property color scrim: theme.tokens.overlayScrim

    Item {
        id: fade
        objectName: "workspaceShortcutsOverlayOpacity"
        anchors.fill: parent
        visible: overlay.controller ? overlay.controller.visible : false
        opacity: 0
        Accessible.ignored: !visible
        onVisibleChanged: {
            fadeIn.stop()
            opacity = 0
            if (visible)
                fadeIn.start()
        }
        // Made while shown (the workspace makes the guide on its first showing).
        Component.onCompleted: if (visible) fadeIn.start()

        NumberAnimation {
            id: fadeIn
            target: fade
            property: "opacity"
            from: 0
            to: 1
            duration: 85
            easing.type: Easing.OutCubic
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(overlay.scrim.r, overlay.scrim.g, overlay.scrim.b, 0.08) }
                GradientStop { position: 1; color: Qt.rgba(overlay.scrim.r, overlay.scrim.g, overlay.scrim.b, 0.16) }
            }
        }

        // Clicks stop here while the guide is up.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        AppSurface {
            id: panel
            objectName: "workspaceShortcutsOverlay"
            anchors.top: parent.top
            anchors.topMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(1120, parent.width - 32)
            height: Math.min(parent.height - 32, header.height + 18 + grid.contentHeight + 44)
            radius: 20
            useGradient: true
            gradientStart: "#22262D"
            gradientEnd: "#15171C"
            hasBorder: true
            borderWidth: 1
            borderColor: "#343A43"
            shadowColor: "#73000000"
            shadowBlur: 28
            shadowOffsetY: 14

            Item {
                id: header
                x: 22
                y: 20
                width: panel.width - 44
                height: 40

                Rectangle {
                    id: tile
                    width: Math.max(38, keycap.implicitWidth + 16)
                    height: 38
                    radius: 10
                    color: "#2C3139"
                    border.color: "#454C56"
                    border.width: 1
                    Text {
                        id: keycap
                        objectName: "workspaceShortcutsOverlayKeycap"
                        anchors.centerIn: parent
                        text: WorkspaceShortcutGuide.modifierKeycap
                        color: "#F1F2F4"
                        // The symbol is one glyph; a key's name is a word.
                        font.pixelSize: text.length > 1 ? 13 : 19
                        font.weight: text.length > 1 ? Font.DemiBold : Font.Normal
                    }
                }

                Column {
                    anchors.left: tile.right
                    anchors.leftMargin: 12
                    anchors.right: badge.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: tile.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "workspaceShortcutsOverlayTitle"
                        width: parent.width
                        text: overlay.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "#F1F2F4"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "workspaceShortcutsOverlayHint"
                        width: parent.width
                        text: WorkspaceShortcutGuide.holdHint
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "#9BA2AC"
                        font.pixelSize: 12
                    }
                }

                Rectangle {
                    id: badge
                    anchors.right: parent.right
                    anchors.verticalCenter: tile.verticalCenter
                    width: badgeText.implicitWidth + 20
                    height: 26
                    radius: 13
                    color: "#2A2F37"
                    border.color: "#3F4650"
                    border.width: 1
                    Text {
                        id: badgeText
                        objectName: "workspaceShortcutsOverlayBadge"
                        anchors.centerIn: parent
                        text: WorkspaceShortcutGuide.releaseHint
                        textFormat: Text.PlainText
                        color: "#C9CED6"
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                }
            }

            Flickable {
                id: grid
                objectName: "workspaceShortcutsOverlayGrid"
                x: 22
                anchors.top: header.bottom
                anchors.topMargin: 18
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 22
                width: panel.width - 44
                contentWidth: width
                contentHeight: columns.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height

                Row {
                    id: columns
                    readonly property var model: WorkspaceShortcutGuide.columns(overlay.sections, grid.width)
                    spacing: WorkspaceShortcutGuide.columnSpacing(model.length)
                    Repeater {
                        model: columns.model
                        delegate: WorkspaceShortcutSectionColumn {
                            width: (grid.width - columns.spacing * (columns.model.length - 1)) / columns.model.length
                            style: overlay.rowStyle
                        }
                    }
                }
            }
        }
    }
}
