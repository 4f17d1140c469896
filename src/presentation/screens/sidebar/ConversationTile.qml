import QtQuick
import Corvane.App

// One task of the sidebar's list at the exact extent its row computed: the
// status dot, the title (wrapped only when a quick-search match would be cut),
// the activity time, pin and priority number, the preview box, the conflict
// chip and the project row. naturalHeight sums what its parts measure, which
// the list's extents must equal.
Item {
    id: tile
    required property string conversationId
    required property string title
    required property string status
    required property int priority
    required property bool pinned
    required property string activityLabel
    required property bool hasPreview
    required property string previewText
    required property var titleHighlights
    required property var previewHighlights
    required property string conflictLabel
    required property string projectName
    required property int openDialogCount
    required property bool selected
    required property bool showPreviews
    required property bool showProjectName
    required property bool showPriorityNumber
    required property real extent
    required property real titleRowHeight
    required property color priorityColor
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    required property var styles
    // The pointer is over the tile: the list follows the pointer for all
    // its rows (a handler in every tile took a hover event on every
    // scrolled frame).
    property bool hovered: false
    signal opened(string conversationId)
    signal menuRequested(string conversationId, point scenePoint)

    objectName: "conversationTile-" + conversationId
    height: extent
    readonly property real naturalHeight: 8 + titleRow.height
        + (tile.hasPreview ? 2 + tile.styles.previewHeight : 0)
        + (tile.conflictLabel !== "" ? 6 + 22 : 0)
        + (tile.showProjectName ? 8 + 28 : 0) + 8 + 2
    readonly property real weight: tile.selected ? 1 : (tile.hovered ? 0.5 : 0)
    readonly property var titleStyle: tile.showPreviews ? tile.styles.titleBold : tile.styles.titleRegular

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    // The surface's painter itself (not AppSurface around it): one item less
    // for every tile. Its shadow spreads outside the tile by AppSurface's
    // margin for its blur and offset.
    AppSurfacePainter {
        id: surface
        readonly property real margin: Math.ceil(shadowBlur * 1.5 + Math.abs(shadowOffsetY) + 1)
        x: -surface.margin
        y: -surface.margin
        width: tile.width + 2 * surface.margin
        height: tile.height + 2 * surface.margin
        inset: surface.margin
        radius: 14
        color: tile.mix(tile.theme.surface, tile.theme.tokens.strongSelectionSurface, tile.weight)
        borderWidth: 1
        borderColor: tile.mix(tile.theme.tokens.surfaceCardOutline, tile.theme.primary, tile.weight * 0.6)
        shadowColor: Qt.alpha(tile.selected || tile.hovered ? tile.theme.primary : tile.theme.shadow,
                              tile.selected ? 0.16 : (tile.hovered ? 0.10 : 0.05))
        shadowBlur: 10
        shadowOffsetY: 3
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on borderColor { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on shadowColor { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        // Held alone, so the background beneath does not take the tap too.
        gesturePolicy: TapHandler.WithinBounds
        onTapped: tile.opened(tile.conversationId)
    }
    TapHandler {
        id: rightTap
        acceptedButtons: Qt.RightButton
        onPressedChanged: {
            if (rightTap.pressed)
                tile.menuRequested(tile.conversationId, rightTap.point.scenePosition)
        }
    }

    // The parts stand on the tile itself, 10 px in and 8 px down, without
    // boxes around them: every item is one more node for each scrolled
    // frame to move.
    Item {
        id: titleRow
        x: 10
        y: 8
        width: tile.width - 18
        height: Math.max(titleText.implicitHeight, activityRow.implicitHeight)

        ConversationStatusDot {
            id: dot
            objectName: "conversation-tile-status-dot-" + tile.conversationId
            y: (activityRow.implicitHeight - 10) / 2
            status: tile.status
            statusColors: tile.statusColors
            size: 10
        }
        Rectangle {
            objectName: "conversation-tile-status-open-indicator-" + tile.conversationId
            visible: tile.status === "EXECUTING" && tile.openDialogCount > 0
            x: 3
            y: dot.y + 3
            width: 4
            height: 4
            radius: 2
            color: tile.statusColors.revision >= 0 ? tile.statusColors.visual("OPEN").accent : "transparent"
        }
        MatchHighlightedText {
            id: titleText
            objectName: "conversationTileTitle"
            x: 18
            width: Math.max(1, titleRow.width - 18 - activityRow.implicitWidth)
            text: tile.title === "" ? " " : tile.title
            highlights: tile.titleHighlights
            wrapWhenMatchIsCut: true
            fontSize: tile.titleStyle.fontSize
            fontWeight: tile.titleStyle.fontWeight
            letterSpacing: tile.titleStyle.letterSpacing
            color: tile.theme.onSurface
        }
        Item {
            id: activityRow
            anchors.right: parent.right
            implicitWidth: activityItems.implicitWidth
            implicitHeight: Math.max(activityText.height, 14,
                                     tile.showPriorityNumber ? priorityText.implicitHeight : 0, 10)
            width: implicitWidth
            height: implicitHeight
            Row {
                id: activityItems
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                // The time and the priority number never carry highlights:
                // plain text costs a re-bound tile far less than a painted item.
                Text {
                    id: activityText
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.ceil(implicitWidth)
                    height: Math.ceil(implicitHeight)
                    text: tile.activityLabel
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    font: tile.styles.activity.font
                    color: tile.theme.onSurfaceVariant
                }
                PinMark {
                    visible: tile.pinned
                    anchors.verticalCenter: parent.verticalCenter
                    color: tile.theme.primary
                }
                // A line box of the style's height with the glyphs centred in it.
                Item {
                    id: priorityText
                    visible: tile.showPriorityNumber
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: -1
                    implicitWidth: Math.ceil(priorityGlyphs.implicitWidth)
                    implicitHeight: Math.ceil(tile.styles.priorityNumber.fontSize * tile.styles.priorityNumber.lineHeight)
                    width: implicitWidth
                    height: implicitHeight
                    Text {
                        id: priorityGlyphs
                        y: (tile.styles.priorityNumber.fontSize * tile.styles.priorityNumber.lineHeight - implicitHeight) / 2
                        text: String(tile.priority)
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        font: tile.styles.priorityNumber.font
                        color: tile.priorityColor
                    }
                }
            }
        }
    }

    MatchHighlightedText {
        visible: tile.hasPreview
        x: 10
        y: 8 + titleRow.height + 2
        width: tile.width - 18
        text: tile.previewText
        highlights: tile.previewHighlights
        maxLines: 2
        fontSize: tile.styles.preview.fontSize
        fontWeight: tile.styles.preview.fontWeight
        letterSpacing: tile.styles.preview.letterSpacing
        lineHeight: tile.styles.preview.lineHeight
        color: tile.theme.onSurfaceVariant
    }

    ConflictCopyChip {
        id: chip
        visible: tile.conflictLabel !== ""
        x: 10
        y: 8 + titleRow.height + (tile.hasPreview ? 2 + tile.styles.previewHeight : 0) + 6
        width: Math.min(implicitWidth, tile.width - 18)
        label: tile.conflictLabel
        theme: tile.theme
    }

    Flickable {
        id: projectRow
        visible: tile.showProjectName
        x: 10
        y: 8 + titleRow.height + (tile.hasPreview ? 2 + tile.styles.previewHeight : 0)
           + (tile.conflictLabel !== "" ? 6 + 22 : 0) + 8
        width: tile.width - 18
        height: 28
        // Only a row too long for the tile has anything to cut (a clip
        // costs every frame's drawing of the list).
        clip: interactive
        contentWidth: projectBadges.width
        flickableDirection: Flickable.HorizontalFlick
        interactive: contentWidth > width
        Row {
            id: projectBadges
            height: 28
            spacing: 6
            MetaBadge {
                anchors.verticalCenter: parent.verticalCenter
                theme: tile.theme
                label: tile.projectName
                decorated: true
            }
            MetaBadge {
                objectName: "conversationTileOpenBadge"
                visible: tile.openDialogCount > 0
                anchors.verticalCenter: parent.verticalCenter
                theme: tile.theme
                label: tile.openDialogCount + " open"
                decorated: true
                fillColor: tile.theme.tokens.strongSelectionSurface
                textColor: tile.theme.primary
            }
        }
    }
}
