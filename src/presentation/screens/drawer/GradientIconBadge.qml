import QtQuick
import Corvane.App

// A 32 x 32 rounded square filled with a gradient of one of the theme's
// accent pairs (1: the neutral pair, 2: the error pair of the destructive
// rows), holding a white icon of size 15. Every pair stays dark enough under
// white: dark themes carry pale accents and a pale error colour, so a colour
// too light for the icon is darkened until the icon reads.
Item {
    id: badge
    required property AppThemeState theme
    property string icon
    property int accent: 0

    function underWhite(c) {
        const linear = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
        let out = c;
        for (let i = 0; i < 8; ++i) {
            const l = 0.2126 * linear(out.r) + 0.7152 * linear(out.g) + 0.0722 * linear(out.b);
            if (1.05 / (l + 0.05) >= 1.6)
                break;
            out = Qt.darker(out, 1.1);
        }
        return out;
    }

    width: 32
    height: 32

    AppSurface {
        objectName: "drawerIconBadgeFill"
        anchors.fill: parent
        radius: 10.88
        useGradient: true
        gradientStart: badge.underWhite(badge.accent === 2 ? (badge.theme.dark ? Qt.darker(badge.theme.error, 1.35) : Qt.lighter(badge.theme.error, 1.15))
                       : badge.accent === 1 ? badge.theme.tokens.neutralGradientStart
                       : badge.theme.tokens.accentGradientStart)
        gradientEnd: badge.underWhite(badge.accent === 2 ? (badge.theme.dark ? Qt.darker(badge.theme.error, 1.7) : badge.theme.error)
                     : badge.accent === 1 ? badge.theme.tokens.neutralGradientEnd
                     : badge.theme.tokens.accentGradientEnd)
    }
    DrawerGlyph {
        anchors.centerIn: parent
        width: 15
        height: 15
        kind: badge.icon
        color: "white"
    }
}
