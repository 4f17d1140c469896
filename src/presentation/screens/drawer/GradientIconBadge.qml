import QtQuick
import Corvane.App

// A 32 x 32 rounded square filled with a gradient of one of the theme's
// accent pairs (1: the neutral pair, 2: the error pair of the destructive
// rows), holding a white icon of size 15. Every pair stays dark enough under
// white: dark themes carry a pale error colour, so it is darkened there.
Item {
    id: badge
    required property AppThemeState theme
    property string icon
    property int accent: 0

    width: 32
    height: 32

    AppSurface {
        objectName: "drawerIconBadgeFill"
        anchors.fill: parent
        radius: 10.88
        useGradient: true
        gradientStart: badge.accent === 2 ? (badge.theme.dark ? Qt.darker(badge.theme.error, 1.35) : Qt.lighter(badge.theme.error, 1.15))
                       : badge.accent === 1 ? badge.theme.tokens.neutralGradientStart
                       : badge.theme.tokens.accentGradientStart
        gradientEnd: badge.accent === 2 ? (badge.theme.dark ? Qt.darker(badge.theme.error, 1.7) : badge.theme.error)
                     : badge.accent === 1 ? badge.theme.tokens.neutralGradientEnd
                     : badge.theme.tokens.accentGradientEnd
    }
    DrawerGlyph {
        anchors.centerIn: parent
        width: 15
        height: 15
        kind: badge.icon
        color: "white"
    }
}
