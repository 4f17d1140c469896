import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The palette's hero card: title, "Reset all" (enabled while any colour is
// custom) and a preview chip per status.
AppSurface {
    id: hero
    objectName: "statusColorHeroCard"
    required property StatusColorSettingsState settings
    required property AppThemeState theme

    implicitHeight: content.implicitHeight + 40
    radius: 22
    color: theme.panelSurface(theme.surface)
    hasBorder: true
    borderColor: theme.tokens.heroCardBorder
    borderWidth: 1
    shadowColor: Qt.rgba(theme.shadow.r, theme.shadow.g, theme.shadow.b, theme.dark ? 0.28 : 0.06)
    shadowBlur: 18
    shadowOffsetY: 6

    // Two faint circles behind the content, kept off the rounded corners.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            x: hero.width - 220
            y: -70
            width: 170
            height: 170
            radius: width / 2
            color: Qt.rgba(hero.theme.primary.r, hero.theme.primary.g, hero.theme.primary.b, 0.06)
        }
        Rectangle {
            x: hero.width - 330
            y: hero.height - 60
            width: 120
            height: 120
            radius: width / 2
            color: Qt.rgba(hero.theme.primary.r, hero.theme.primary.g, hero.theme.primary.b, 0.05)
        }
    }

    Column {
        id: content
        x: 20
        y: 20
        width: hero.width - 40
        spacing: 16

        Item {
            width: content.width
            height: Math.max(tile.height, titles.implicitHeight, resetAll.implicitHeight)

            AppSurface {
                id: tile
                anchors.verticalCenter: parent.verticalCenter
                width: 38
                height: 38
                radius: 12
                useGradient: true
                gradientStart: hero.theme.tokens.accentGradientStart
                gradientEnd: hero.theme.tokens.accentGradientEnd

                // A palette: a ring with three paint dots.
                Rectangle {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    radius: 10
                    color: "transparent"
                    border.color: "white"
                    border.width: 2
                    Repeater {
                        model: [Qt.point(5, 5), Qt.point(11, 4), Qt.point(4, 11)]
                        Rectangle {
                            required property point modelData
                            x: modelData.x - 1
                            y: modelData.y - 1
                            width: 4
                            height: 4
                            radius: 2
                            color: "white"
                        }
                    }
                }
            }
            Column {
                id: titles
                anchors { left: tile.right; leftMargin: 14; right: resetAll.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 2
                Text {
                    width: parent.width
                    text: "Status palette"
                    color: hero.theme.onSurface
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: "Customize each workflow state color"
                    color: hero.theme.onSurfaceVariant
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }
            Button {
                id: resetAll
                objectName: "statusColorResetAll"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                enabled: hero.settings.hasCustomColors
                focusPolicy: Qt.NoFocus
                text: "\u21BA  Reset all"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                leftPadding: 16
                rightPadding: 16
                topPadding: 9
                bottomPadding: 9
                contentItem: Text {
                    text: resetAll.text
                    font: resetAll.font
                    color: resetAll.enabled ? hero.theme.onPrimary : Qt.rgba(hero.theme.onSurface.r, hero.theme.onSurface.g, hero.theme.onSurface.b, 0.38)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: height / 2
                    color: resetAll.enabled
                           ? (resetAll.down ? Qt.darker(hero.theme.primary, 1.15) : hero.theme.primary)
                           : Qt.rgba(hero.theme.onSurface.r, hero.theme.onSurface.g, hero.theme.onSurface.b, 0.10)
                }
                onClicked: hero.settings.resetAll()
            }
        }

        Flow {
            width: content.width
            spacing: 8
            Repeater {
                model: hero.settings.choices
                StatusPreviewChip {
                    required property string status
                    required property string label
                    required property statusColorVisual visual
                    objectName: "statusColorPreview-" + status
                    text: label
                    colors: visual
                }
            }
        }
    }
}
