import QtQuick

// The two marks the menus draw: a right-pointing chevron for a row with a
// submenu and a check mark on the current value.
Canvas {
    id: glyph
    property string kind: "check"
    property color color: "black"
    property real size: 16

    width: size
    height: size
    onColorChanged: requestPaint()
    onKindChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = glyph.color
        ctx.lineWidth = Math.max(1.5, glyph.size / 9)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const s = glyph.size
        ctx.beginPath()
        if (glyph.kind === "chevron") {
            ctx.moveTo(s * 0.4, s * 0.28)
            ctx.lineTo(s * 0.62, s * 0.5)
            ctx.lineTo(s * 0.4, s * 0.72)
        } else {
            ctx.moveTo(s * 0.2, s * 0.52)
            ctx.lineTo(s * 0.42, s * 0.72)
            ctx.lineTo(s * 0.8, s * 0.3)
        }
        ctx.stroke()
    }
}
