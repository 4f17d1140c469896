import QtQuick
import Corvane.App

// One search hit: the status dot, the title with its highlights, the pin,
// at the right the project name (or "Insert") above the last activity, and
// below a two-line preview with its highlights. Hovered, its surface leans
// half-way toward the selection look.
//
// A list builds one for every hit that scrolls in, so its parts stand flat
// at computed places (no positioners or wrappers) and the pin is one drawn
// item: a delivery of hits builds a screenful of them before its frame.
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
    // False: the item stands for another kind of row and draws none of this.
    property bool showsTile: true
    signal activated(string key)
    signal menuRequested(string key, point scenePoint)

    objectName: showsTile ? "searchResultTile-" + key : ""
    readonly property real weight: hover.hovered ? 0.5 : 0

    // The title row's box inside the 14 px and 12 px paddings.
    readonly property real rowWidth: width - 28
    readonly property bool showsTrailingLabel: trailingLabel !== ""
    // The right column: the label above the activity and priority number,
    // each right-aligned; as wide as the wider of them, at most 45 % of the
    // row (it gives way before the title), the label elided beyond that.
    readonly property real metadataWidth: hasMetadata
        ? activityText.implicitWidth + (showPriorityNumber ? 6 + priorityText.implicitWidth : 0) : 0
    readonly property real trailingWidth: Math.min(Math.max(metadataWidth,
                                                            showsTrailingLabel ? trailingText.implicitWidth : 0),
                                                   rowWidth * 0.45)
    readonly property real metadataTop: 12 + (showsTrailingLabel ? trailingText.implicitHeight + (hasMetadata ? 2 : 0) : 0)
    readonly property real metadataHeight: Math.max(activityText.implicitHeight,
                                                    showPriorityNumber ? priorityText.implicitHeight : 0)

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    // The surface with its shadow spreading 19 px outside the tile.
    AppSurfacePainter {
        visible: tile.showsTile
        x: -19
        y: -19
        width: tile.width + 38
        height: tile.height + 38
        inset: 19
        radius: 18
        color: tile.mix(tile.theme.surfaceContainerLow.a > 0 ? tile.theme.surfaceContainerLow : tile.theme.surface,
                        tile.theme.tokens.strongSelectionSurface, tile.weight)
        borderColor: tile.mix(tile.theme.outline, tile.theme.primary, tile.weight)
        borderWidth: 1
        shadowColor: Qt.alpha(hover.hovered ? tile.theme.primary : tile.theme.shadow, hover.hovered ? 0.10 : 0.05)
        shadowBlur: 10
        shadowOffsetY: 3
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    }

    HoverHandler {
        id: hover
        enabled: tile.showsTile
    }
    TapHandler {
        enabled: tile.showsTile
        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.WithinBounds
        onTapped: tile.activated(tile.key)
    }
    TapHandler {
        id: rightTap
        acceptedButtons: Qt.RightButton
        enabled: tile.showsTile && tile.hasMenu
        onPressedChanged: {
            if (rightTap.pressed)
                tile.menuRequested(tile.key, rightTap.point.scenePosition)
        }
    }

    // The dot and the pin are centred on the title's line, at whole pixels.
    Rectangle {
        visible: tile.showsTile && tile.status !== ""
        x: 14
        y: 12 + Math.round((titleText.height - 10) / 2)
        width: 10
        height: 10
        radius: 5
        // Reading the revision recolours the dot when the palette changes.
        color: tile.status !== "" && tile.statusColors.revision >= 0
               ? tile.statusColors.visual(tile.status).accent : "transparent"
    }
    PinMark {
        visible: tile.showsTile && tile.pinned
        x: titleText.x + titleText.width + 8
        y: 12 + Math.round((titleText.height - 14) / 2)
        color: tile.theme.primary
    }
    MatchHighlightedText {
        id: titleText
        objectName: "searchResultTitle"
        visible: tile.showsTile
        x: 14 + (tile.status !== "" ? 18 : 0)
        y: 12
        width: Math.max(1, tile.rowWidth - (x - 14) - (tile.pinned ? 22 : 0)
                        - (tile.showsTrailingLabel || tile.hasMetadata ? tile.trailingWidth + 8 : 0))
        text: tile.title === "" ? " " : tile.title
        highlights: tile.titleHighlights
        maxLines: 1
        fontSize: tile.styles.title.fontSize
        fontWeight: tile.styles.title.fontWeight
        letterSpacing: tile.styles.title.letterSpacing
        color: tile.theme.onSurface
    }
    Text {
        id: trailingText
        objectName: "searchResultTrailingLabel"
        visible: tile.showsTile && tile.showsTrailingLabel
        x: 14 + tile.rowWidth - width
        y: 12
        width: Math.min(implicitWidth, tile.trailingWidth)
        horizontalAlignment: Text.AlignRight
        text: tile.trailingLabel
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: tile.styles.label.fontSize
        font.weight: tile.styles.label.fontWeight
        color: tile.theme.onSurfaceVariant
    }
    Text {
        id: activityText
        visible: tile.showsTile && tile.hasMetadata
        x: 14 + tile.rowWidth - tile.metadataWidth
        y: tile.metadataTop + Math.round((tile.metadataHeight - implicitHeight) / 2)
        text: tile.activityLabel
        textFormat: Text.PlainText
        font.pixelSize: tile.styles.label.fontSize
        font.weight: tile.styles.label.fontWeight
        color: tile.theme.onSurfaceVariant
    }
    Text {
        id: priorityText
        visible: tile.showsTile && tile.hasMetadata && tile.showPriorityNumber
        x: activityText.x + activityText.implicitWidth + 6
        y: tile.metadataTop + Math.round((tile.metadataHeight - implicitHeight) / 2)
        text: String(tile.priority)
        textFormat: Text.PlainText
        font.pixelSize: tile.styles.priorityNumber.fontSize
        font.weight: tile.styles.priorityNumber.fontWeight
        color: tile.priorityColor
    }

    MatchHighlightedText {
        objectName: "searchResultPreview"
        visible: tile.showsTile
        x: 14
        y: 12 + tile.titleRowHeight + 4
        width: tile.rowWidth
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
