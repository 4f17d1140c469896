import QtQuick
import Corvane.App

// The logo tile in the theme's accent gradient; its glow spreads outside.
Item {
    id: root
    required property AppThemeState theme
    property real size: 28
    width: size
    height: size

    HeaderIconPainter {
        objectName: "corvaneHeaderIconPainter"
        readonly property real pad: Math.ceil(root.size * 0.18 + root.size * 0.52 * 1.5 + 2)
        x: -pad
        y: -pad
        width: root.size + 2 * pad
        height: root.size + 2 * pad
        margin: pad
        tileSize: root.size
        gradientStart: root.theme.tokens.accentGradientStart
        gradientEnd: root.theme.tokens.accentGradientEnd
        glow: root.theme.tokens.accentGlow
    }
}
