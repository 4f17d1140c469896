import QtQuick

// The two marks the menus draw: a right-pointing chevron for a row with a
// submenu and a check mark on the current value, each from two strokes.
Item {
    id: glyph
    property string kind: "check"
    property color color: "black"
    property real size: 16
    readonly property real stroke: Math.max(1.5, size / 9)
    readonly property bool chevron: kind === "chevron"

    width: size
    height: size

    // Chevron: two strokes meeting at the right; check: a short and a long one.
    Rectangle {
        color: glyph.color
        radius: height / 2
        antialiasing: true
        width: glyph.chevron ? glyph.size * 0.36 : glyph.size * 0.32
        height: glyph.stroke
        x: glyph.chevron ? glyph.size * 0.3 : glyph.size * 0.14
        y: glyph.chevron ? glyph.size * 0.37 : glyph.size * 0.58
        rotation: 45
    }
    Rectangle {
        color: glyph.color
        radius: height / 2
        antialiasing: true
        width: glyph.chevron ? glyph.size * 0.36 : glyph.size * 0.62
        height: glyph.stroke
        x: glyph.chevron ? glyph.size * 0.3 : glyph.size * 0.3
        y: glyph.chevron ? glyph.size * 0.6 : glyph.size * 0.48
        rotation: -45
    }
}
