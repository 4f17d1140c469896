import QtQuick
import Corvane.App

// The raised card every workspace menu sits on: radius 12, a thin outline,
// a soft shadow. Taps on its empty parts do nothing.
AppSurface {
    id: card
    required property AppThemeState theme
    property int elevation: 12
    default property alias content: inner.data

    radius: 12
    color: theme.surfaceContainer
    hasBorder: true
    borderColor: theme.outlineVariant
    borderWidth: 1
    shadowColor: Qt.rgba(theme.shadow.r, theme.shadow.g, theme.shadow.b, theme.dark ? 0.4 : 0.18)
    shadowBlur: elevation
    shadowOffsetY: elevation / 3

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
    }

    Item {
        id: inner
        anchors.fill: parent
    }
}
