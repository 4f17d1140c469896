import QtQuick
import Corvane.App

// A small label, plain or on a rounded fill. Its size comes from the same
// measurement the lists use ahead of building it (label + 14 by height + 8).
Item {
    id: badge
    required property AppThemeState theme
    required property string label
    property bool decorated: false
    // Transparent: the theme's on-surface colour / highest surface container.
    property color textColor: "transparent"
    property color fillColor: "transparent"

    // Reading a property of the theme re-measures on a theme change (a bare
    // read would be compiled away).
    readonly property size measured: badge.theme.panelOpacity >= 0 ? MetaBadgeMetrics.size(badge.label, badge.theme)
                                                                   : Qt.size(0, 0)
    implicitWidth: measured.width
    implicitHeight: measured.height
    width: implicitWidth
    height: implicitHeight

    AppSurface {
        objectName: "metaBadgeFill"
        anchors.fill: parent
        visible: badge.decorated
        radius: 9
        color: badge.fillColor.a > 0 ? badge.fillColor : badge.theme.surfaceContainer
    }

    MatchHighlightedText {
        objectName: "metaBadgeLabel"
        x: 7
        y: 4
        width: badge.width - 14
        height: badge.height - 8
        text: badge.label
        maxLines: 1
        fontSize: MetaBadgeMetrics.fontSize(badge.theme)
        fontWeight: MetaBadgeMetrics.fontWeight(badge.theme)
        letterSpacing: MetaBadgeMetrics.letterSpacing(badge.theme)
        lineHeight: MetaBadgeMetrics.lineHeight(badge.theme)
        color: badge.textColor.a > 0 ? badge.textColor : badge.theme.onSurface
    }
}
