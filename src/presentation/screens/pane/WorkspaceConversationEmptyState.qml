import QtQuick
import Corvane.App

// The centred block the pane shows where there is nothing to show: a badge,
// a title, a sentence and, without a selected task, the hint of the gesture
// that opens the shortcut overview. Nothing is drawn at a height of 0.
Item {
    id: root
    required property AppThemeState theme
    // WorkspaceConversationEmptyStates.noSelectionVariant or .emptyConversationVariant.
    required property int variant
    readonly property workspaceConversationEmptyPresentation presentation: WorkspaceConversationEmptyStates.presentation(variant)
    readonly property color accent: theme.primary

    function blend(color, alpha, over) {
        return Qt.rgba(color.r * alpha + over.r * (1 - alpha), color.g * alpha + over.g * (1 - alpha),
                       color.b * alpha + over.b * (1 - alpha), 1)
    }

    Flickable {
        anchors.fill: parent
        visible: root.height > 0
        interactive: false
        clip: true
        contentWidth: width
        contentHeight: column.height

        Column {
            id: column
            objectName: "workspaceConversationEmptyState"
            width: Math.min(380, root.width)
            x: (root.width - width) / 2
            y: Math.max(0, (root.height - height) / 2)
            spacing: 0

            Rectangle {
                objectName: "workspaceConversationEmptyBadge"
                anchors.horizontalCenter: parent.horizontalCenter
                radius: height / 2
                color: root.blend(root.accent, 0.08, root.theme.surface)
                implicitWidth: badgeRow.implicitWidth + 24
                implicitHeight: badgeRow.implicitHeight + 16
                Row {
                    id: badgeRow
                    x: 10
                    y: 8
                    spacing: 10
                    Rectangle {
                        width: 28
                        height: 28
                        radius: 14
                        color: root.blend(root.accent, 0.12, root.theme.surface)
                        border.width: 1
                        border.color: root.blend(root.accent, 0.18, root.theme.outline)
                        Text {
                            anchors.centerIn: parent
                            text: root.presentation.icon === "forum" ? "\u2637" : "\u270e"
                            textFormat: Text.PlainText
                            color: root.accent
                            font.pixelSize: 14
                        }
                    }
                    Text {
                        objectName: "workspaceConversationEmptyBadgeLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.presentation.badgeLabel
                        textFormat: Text.PlainText
                        color: root.accent
                        font.pixelSize: 14
                        font.weight: 700
                        font.letterSpacing: 0.15
                    }
                }
            }
            Item { width: 1; height: 18 }
            Text {
                objectName: "workspaceConversationEmptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.presentation.title
                textFormat: Text.PlainText
                color: root.theme.onSurface
                font.pixelSize: 22
                font.weight: 700
                font.letterSpacing: -0.25
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "workspaceConversationEmptyBody"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.presentation.body
                textFormat: Text.PlainText
                color: root.theme.onSurfaceVariant
                font.pixelSize: 14
                lineHeight: 1.45
            }
            Item { width: 1; height: 18; visible: root.presentation.showsShortcutHint }
            // Points to the double tap of the primary key that opens the shortcut guide.
            WorkspaceShortcutGuideRow {
                objectName: "workspaceEmptyStateShortcutHint"
                visible: root.presentation.showsShortcutHint
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.width)
                centered: true
                label: "Main view shortcuts"
                chords: WorkspaceShortcutGuide.doubleTapChords()
                isEnabled: true
                style: WorkspaceShortcutGuide.forThemeSurface(root.theme)
            }
        }
    }
}
