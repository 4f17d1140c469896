import QtQuick
import Corvane.App

// One search hit: the status dot, the title with its highlights, the pin,
// at the right the project name (or "Insert") above the last activity, and
// below a two-line preview with its highlights. Hovered, its surface leans
// half-way toward the selection look.
Item {
    id: tile
    required property string key
    required property string title
    required property string preview
    required property var titleHighlights
    required property var previewHighlights
    required property string trailingLabel
    required property bool hasMetadata
    required property string activityLabel
    required property int priority
    required property color priorityColor
    required property bool showPriorityNumber
    required property string status
    required property bool pinned
    required property bool hasMenu
    required property real titleRowHeight
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    required property var styles
    signal activated(string key)
    signal menuRequested(string key, point scenePoint)

    objectName: "searchResultTile-" + key
    readonly property real weight: hover.hovered ? 0.5 : 0

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    AppSurface {
        anchors.fill: parent
        radius: 18
        color: tile.mix(tile.theme.surfaceContainerLow.a > 0 ? tile.theme.surfaceContainerLow : tile.theme.surface,
                       tile.theme.tokens.strongSelectionSurface, tile.weight)
        hasBorder: true
        borderWidth: 1
        borderColor: tile.mix(tile.theme.outline, tile.theme.primary, tile.weight)
        shadowColor: Qt.alpha(hover.hovered ? tile.theme.primary : tile.theme.shadow, hover.hovered ? 0.10 : 0.05)
        shadowBlur: 10
        shadowOffsetY: 3
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    }

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.WithinBounds
        onTapped: tile.activated(tile.key)
    }
    TapHandler {
        id: rightTap
        acceptedButtons: Qt.RightButton
        enabled: tile.hasMenu
        onPressedChanged: {
            if (rightTap.pressed)
                tile.menuRequested(tile.key, rightTap.point.scenePosition)
        }
    }

    Item {
        x: 14
        y: 12
        width: tile.width - 28
        height: tile.height - 24

        Item {
            id: titleRow
            width: parent.width
            height: tile.titleRowHeight

            ConversationStatusDot {
                id: dot
                visible: tile.status !== ""
                anchors.verticalCenter: titleText.verticalCenter
                status: tile.status
                statusColors: tile.statusColors
                size: 10
            }
            MatchHighlightedText {
                id: titleText
                objectName: "searchResultTitle"
                x: dot.visible ? 18 : 0
                width: Math.max(1, titleRow.width - x - (tile.pinned ? 22 : 0)
                                - (trailingColumn.visible ? trailingColumn.width + 8 : 0))
                text: tile.title === "" ? " " : tile.title
                highlights: tile.titleHighlights
                maxLines: 1
                fontSize: tile.styles.title.fontSize
                fontWeight: tile.styles.title.fontWeight
                letterSpacing: tile.styles.title.letterSpacing
                color: tile.theme.onSurface
            }
            PinMark {
                visible: tile.pinned
                x: titleText.x + titleText.width + 8
                anchors.verticalCenter: titleText.verticalCenter
                color: tile.theme.primary
            }
            Column {
                id: trailingColumn
                visible: tile.trailingLabel !== "" || tile.hasMetadata
                anchors.right: parent.right
                width: Math.min(implicitWidth, titleRow.width * 0.45)
                spacing: tile.trailingLabel !== "" && tile.hasMetadata ? 2 : 0
                Text {
                    objectName: "searchResultTrailingLabel"
                    visible: tile.trailingLabel !== ""
                    anchors.right: parent.right
                    width: Math.min(implicitWidth, trailingColumn.width)
                    horizontalAlignment: Text.AlignRight
                    text: tile.trailingLabel
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: tile.styles.label.fontSize
                    font.weight: tile.styles.label.fontWeight
                    color: tile.theme.onSurfaceVariant
                }
                Row {
                    visible: tile.hasMetadata
                    anchors.right: parent.right
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.activityLabel
                        textFormat: Text.PlainText
                        font.pixelSize: tile.styles.label.fontSize
                        font.weight: tile.styles.label.fontWeight
                        color: tile.theme.onSurfaceVariant
                    }
                    Text {
                        visible: tile.showPriorityNumber
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(tile.priority)
                        textFormat: Text.PlainText
                        font.pixelSize: tile.styles.priorityNumber.fontSize
                        font.weight: tile.styles.priorityNumber.fontWeight
                        color: tile.priorityColor
                    }
                }
            }
        }

        Item {
            y: titleRow.height + 4
            width: parent.width
            height: tile.styles.previewHeight
            MatchHighlightedText {
                objectName: "searchResultPreview"
                width: parent.width
                text: tile.preview
                highlights: tile.previewHighlights
                maxLines: 2
                fontSize: tile.styles.preview.fontSize
                fontWeight: tile.styles.preview.fontWeight
                letterSpacing: tile.styles.preview.letterSpacing
                lineHeight: tile.styles.preview.lineHeight
                color: tile.theme.onSurfaceVariant
            }
        }
    }
}
