import QtQuick
import Corvane.App

// One screen of the gallery: the themed background with a workspace-like
// panel, the logo, a highlighted title, status badges, token swatches, a
// split button and a toast.
Item {
    id: root
    required property var theme
    required property var statusColors
    required property var toasts
    property string themeName
    width: 1280
    height: 800

    AppToastHost {
        anchors.fill: parent
        theme: root.theme
        toasts: root.toasts

        AppThemedBackground {
            anchors.fill: parent
            theme: root.theme

            AppSurface {
                id: sidebar
                x: 32; y: 32; width: 320; height: parent.height - 64
                radius: 18
                color: root.theme.panelSurface(root.theme.surfaceContainerLow)
                hasBorder: true
                borderColor: root.theme.tokens.surfaceCardOutline
                shadowColor: Qt.rgba(root.theme.shadow.r, root.theme.shadow.g, root.theme.shadow.b, 17 / 255)
                shadowBlur: 24; shadowOffsetY: 12

                Row {
                    x: 20; y: 22; spacing: 12
                    CorvaneHeaderIcon { theme: root.theme; size: 28 }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Corvane"; color: root.theme.onSurface
                        font.pixelSize: 15; font.weight: 700; font.letterSpacing: -0.15
                    }
                }
                Column {
                    x: 16; y: 76; width: parent.width - 32; spacing: 8
                    Repeater {
                        model: [
                            { title: "Refactor storage layer for safe backups", status: "EXECUTING", selected: true },
                            { title: "Write the import checks for damaged archives", status: "OPEN", selected: false },
                            { title: "Polish the kanban drag shadows", status: "DRAFT", selected: false },
                            { title: "Ship theme gallery screenshots", status: "DONE", selected: false },
                            { title: "Drop the legacy sync path", status: "REJECTED", selected: false }
                        ]
                        delegate: AppSurface {
                            required property var modelData
                            width: parent.width; height: 58; radius: 12
                            color: modelData.selected ? root.theme.tokens.strongSelectionSurface : "transparent"
                            hasBorder: modelData.selected
                            borderColor: root.theme.tokens.activeFilterBorder
                            Rectangle {
                                x: 12; y: 14; width: 8; height: 8; radius: 4
                                color: root.statusColors.visual(modelData.status).accent
                            }
                            OverflowAwareHighlightedText {
                                x: 28; y: 9; width: parent.width - 40
                                theme: root.theme
                                text: modelData.title
                                fontSize: 13; fontWeight: 600
                                highlights: modelData.selected ? [{ start: 9, end: 16, active: true }] : []
                            }
                            Text {
                                x: 28; y: 33; text: root.statusColors.visual(modelData.status).accent ? modelData.status.charAt(0) + modelData.status.slice(1).toLowerCase() : ""
                                color: root.theme.onSurfaceVariant; font.pointSize: 8.625
                            }
                        }
                    }
                }
            }

            AppSurface {
                id: pane
                x: sidebar.x + sidebar.width + 24; y: 32
                width: parent.width - x - 32; height: parent.height - 64
                radius: 18
                color: root.theme.panelSurface(root.theme.surface)
                hasBorder: true
                borderColor: root.theme.tokens.surfaceCardOutline
                shadowColor: Qt.rgba(root.theme.shadow.r, root.theme.shadow.g, root.theme.shadow.b, 17 / 255)
                shadowBlur: 24; shadowOffsetY: 12

                Column {
                    x: 28; y: 26; width: parent.width - 56; spacing: 18
                    Text { text: root.themeName + " theme"; color: root.theme.onSurfaceVariant; font.pointSize: 8.625; font.weight: 600 }
                    MatchHighlightedText {
                        width: parent.width
                        text: "Refactor storage layer for safe backups"
                        highlights: [{ start: 9, end: 16, active: true }, { start: 32, end: 39 }]
                        fontSize: 19; fontWeight: 700; letterSpacing: -0.3
                        color: root.theme.onSurface
                    }
                    Row {
                        spacing: 8
                        Repeater {
                            model: ["DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"]
                            delegate: StatusBadge {
                                required property string modelData
                                theme: root.theme; statusColors: root.statusColors
                                status: modelData
                                label: modelData.charAt(0) + modelData.slice(1).toLowerCase()
                            }
                        }
                    }
                    AppSurface {
                        width: parent.width; height: 150; radius: 14
                        color: root.theme.notesCard.cardSurface
                        hasBorder: true; borderColor: root.theme.notesCard.cardBorder
                        shadowColor: root.theme.notesCard.cardShadow; shadowBlur: 12; shadowOffsetY: 6
                        Rectangle { x: 16; y: 16; width: 22; height: 22; radius: 7; color: root.theme.notesCard.iconBadgeBackground
                            Text { anchors.centerIn: parent; text: "\u270e"; color: root.theme.notesCard.iconColor; font.pixelSize: 12 } }
                        Text { x: 48; y: 18; text: "Task notes"; color: root.theme.notesCard.titleColor; font.pixelSize: 13; font.weight: 700 }
                        Rectangle {
                            x: 16; y: 50; width: parent.width - 32; height: 84; radius: 10
                            color: root.theme.notesCard.bodyBackground
                            border.color: root.theme.notesCard.bodyBorder; border.width: 1
                            Rectangle { x: 10; y: 12; width: 4; height: parent.height - 24; radius: 2; color: root.theme.notesCard.railColor }
                            Text {
                                x: 26; y: 12; width: parent.width - 40; wrapMode: Text.Wrap
                                text: "Snapshot the database with VACUUM INTO before each import, then verify the archive's manifest against the attachment folder."
                                color: root.theme.notesCard.textColor; font.pixelSize: 13; lineHeight: 1.35
                            }
                        }
                    }
                    Row {
                        spacing: 14
                        AppSplitButtonSurface {
                            theme: root.theme
                            primary: Text { width: 96; height: 34; text: "Copy prompt"; verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignHCenter; color: root.theme.onSurface; font.pointSize: 8.625; font.weight: 600 }
                            secondary: Text { width: 30; height: 34; text: "\u25BE"; verticalAlignment: Text.AlignVCenter; horizontalAlignment: Text.AlignHCenter; color: root.theme.onSurfaceVariant; font.pixelSize: 11 }
                            width: implicitWidth; height: 34
                        }
                        AppSurface {
                            width: 110; height: 34; radius: 10
                            useGradient: true
                            gradientStart: root.theme.tokens.accentGradientStart
                            gradientEnd: root.theme.tokens.accentGradientEnd
                            shadowColor: root.theme.tokens.accentGlow; shadowBlur: 10; shadowOffsetY: 4
                            Text { anchors.centerIn: parent; text: "Save version"; color: root.theme.onPrimary; font.pointSize: 8.625; font.weight: 600 }
                        }
                    }
                    Text { text: "Tokens"; color: root.theme.onSurfaceVariant; font.pointSize: 8.625; font.weight: 600 }
                    Flow {
                        width: parent.width; spacing: 8
                        Repeater {
                            model: ["strongSelectionSurface", "subtleSelectionSurface", "activeFilterBackground", "activeFilterForeground",
                                    "snippetButtonBackground", "snippetButtonForeground", "attachmentStripSurface", "attachmentBorder",
                                    "accentGradientStart", "accentGradientEnd", "neutralGradientStart", "neutralGradientEnd",
                                    "filePreviewGradientStart", "filePreviewGradientEnd", "drawerBackgroundTop", "workbenchBorder"]
                            delegate: Column {
                                required property string modelData
                                spacing: 4
                                AppSurface { width: 48; height: 30; radius: 8; color: root.theme.primary, root.theme.token(modelData); hasBorder: true; borderColor: root.theme.outline }
                                Text { width: 48; elide: Text.ElideRight; text: modelData; color: root.theme.onSurfaceVariant; font.pixelSize: 8 }
                            }
                        }
                    }
                }
            }
        }
    }
}
