import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// What a button of the account page shows: a progress ring while busy, else
// its glyph, then its label, centred unless it is a text button.
Item {
    id: content
    required property AppThemeState theme
    required property string text
    required property string glyph
    required property bool busy
    required property bool centred
    required property color foreground
    property string labelName: ""

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 8
        anchors.verticalCenter: parent.verticalCenter
        x: content.centred ? Math.max(0, (content.width - width) / 2) : 0
        BusyIndicator {
            visible: content.busy
            running: content.busy
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            visible: !content.busy && content.glyph.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: content.glyph
            textFormat: Text.PlainText
            color: content.foreground
            font.pixelSize: 16
        }
        Text {
            objectName: content.labelName
            visible: content.text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, content.width - 30))
            text: content.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: content.foreground
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }
}
