import QtQuick
import Corvane.App

// The first row of the package list: the product, what the list is and the
// toolkit it is built with.
Column {
    id: header
    required property OpenSourceNoticesState notices
    required property AppThemeState theme

    objectName: "openSourceNoticesListHeader"
    topPadding: 16
    bottomPadding: 16
    spacing: 6

    Text {
        width: header.width
        text: header.notices.productName
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 24
        font.weight: Font.DemiBold
        color: header.theme.onSurface
    }
    Text {
        width: header.width
        text: header.notices.subtitle
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 13
        color: header.theme.onSurfaceVariant
    }
    Text {
        width: header.width - 32
        x: 16
        text: header.notices.toolkitCredit
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 12
        color: header.theme.onSurfaceVariant
    }
}
