import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The selected package's licences, clipped to its area: the name and the
// count centred at the top, a divider, then the licence text to select and
// copy. At most 800 px wide and centred; back at the top on each selection.
Flickable {
    id: detail
    required property OpenSourceNoticesState notices
    required property AppThemeState theme

    readonly property real columnWidth: Math.min(800, width - 48)

    contentWidth: width
    contentHeight: column.height + 48
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {
        objectName: "openSourceDetailScrollBar"
        policy: ScrollBar.AlwaysOn
    }

    Connections {
        target: detail.notices
        function onSelectionChanged() { detail.contentY = 0 }
    }

    Column {
        id: column
        x: Math.max(24, (detail.width - detail.columnWidth) / 2)
        y: 24
        width: detail.columnWidth

        Text {
            objectName: "openSourceDetailName"
            width: column.width
            text: detail.notices.selectedPackageName
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 22
            font.weight: Font.Bold
            color: detail.theme.onSurface
        }
        Text {
            objectName: "openSourceDetailCount"
            width: column.width
            topPadding: 4
            text: detail.notices.selectedLicenseCountText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            font.weight: Font.Bold
            color: detail.theme.onSurfaceVariant
        }
        Item {
            width: column.width
            height: 37
            Rectangle {
                y: 18
                width: parent.width
                height: 1
                color: detail.theme.outlineVariant
            }
        }
        DismissibleSelectionArea {
            objectName: "openSourceDetailText"
            width: column.width
            height: implicitHeight
            text: detail.notices.selectedLicenseText
            color: detail.theme.onSurface
            font.pixelSize: 12
            lineHeight: 1.35
        }
    }
}
