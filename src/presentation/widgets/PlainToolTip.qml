import QtQuick
import QtQuick.Controls.Basic

// A tooltip that shows its text as typed (file, tag and snippet names reach
// tooltips, and the stock one reads markup in them as rich text). It covers
// its parent, whose tooltip it is; its popup is made only while shown, since
// a card holds many buttons that have one.
Item {
    id: host
    property string text
    property bool shown
    anchors.fill: parent

    Loader {
        id: loader
        anchors.fill: parent
        active: host.shown
        sourceComponent: ToolTip {
            id: tip
            visible: true
            contentItem: Text {
                text: tip.text
                font: tip.font
                wrapMode: Text.Wrap
                color: tip.palette.toolTipText
                textFormat: Text.PlainText
            }
        }
    }
    Binding {
        target: loader.item
        property: "text"
        value: host.text
        when: loader.item !== null
    }
}
