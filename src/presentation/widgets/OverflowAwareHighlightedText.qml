import QtQuick
import Corvane.App

// A one-line title that never hides a highlighted match behind its
// ellipsis (it wraps instead) and, when cut, shows the whole title in a
// bubble after the pointer rests on it for 500 ms.
Item {
    id: root
    required property AppThemeState theme
    property string text
    property var highlights: []
    property real fontSize: 15
    property int fontWeight: 700
    property color color: theme.onSurface
    // Whether the ellipsis would cut a highlighted match (then the title wraps).
    readonly property bool cutsMatch: label.cutsMatch
    readonly property bool hintShown: hint.visible

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    MatchHighlightedText {
        id: label
        objectName: "overflowAwareHighlightedTextLabel"
        width: root.width
        text: root.text
        highlights: root.highlights
        fontSize: root.fontSize
        fontWeight: root.fontWeight
        color: root.color
        wrapWhenMatchIsCut: true
    }

    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (hovered && !label.cutsMatch && label.overflowed && root.text.length > 0)
                hintTimer.restart()
            else {
                hintTimer.stop()
                hint.visible = false
            }
        }
    }
    Timer {
        id: hintTimer
        interval: 500
        onTriggered: hint.visible = hover.hovered && label.overflowed && !label.cutsMatch
    }
    onTextChanged: { hint.visible = false; if (hover.hovered) hintTimer.restart() }

    // The bubble: bottom-left corner 8 px right of and 8 px above the text's top-left.
    Rectangle {
        id: hint
        objectName: "overflowAwareHighlightedTextHoverHint"
        visible: false
        parent: root.Window.window ? root.Window.window.contentItem : root
        z: 1000
        readonly property point anchor: root.mapToItem(parent, 0, 0)
        x: anchor.x + 8
        y: anchor.y - 8 - height
        width: Math.min(bubbleText.implicitWidth, 480) + 24
        height: bubbleText.implicitHeight + 16
        radius: 8
        color: root.theme.inverseSurface
        Behavior on color { ColorAnimation { duration: 200 } }
        Text {
            id: bubbleText
            x: 12
            y: 8
            width: Math.min(implicitWidth, 480)
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.theme.onInverseSurface
            font.pointSize: 11.5 * 0.75
        }
    }
}
