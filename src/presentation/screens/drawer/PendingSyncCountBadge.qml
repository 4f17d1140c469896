import QtQuick
import Corvane.App

// The outbox count in a pill, also at 0: in the primary colours while
// changes wait, neutral otherwise.
Rectangle {
    id: badge
    required property AppThemeState theme
    property int count: 0

    objectName: "drawerSyncNowPendingCountBadge"
    implicitWidth: Math.max(24, label.implicitWidth + 14)
    implicitHeight: 22
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: count > 0 ? theme.primary : theme.surfaceContainer
    border.width: count > 0 ? 0 : 1
    border.color: theme.outlineVariant

    Text {
        id: label
        objectName: "drawerSyncNowPendingCountBadge-label"
        anchors.centerIn: parent
        text: badge.count
        font.pixelSize: 12
        font.weight: badge.count > 0 ? Font.Bold : Font.Medium
        color: badge.count > 0 ? badge.theme.onPrimary : badge.theme.onSurfaceVariant
    }
}
