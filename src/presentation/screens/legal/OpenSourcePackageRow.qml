import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One package of the notices list: its name on one line and its licence
// count below; the selected package is shown selected.
ItemDelegate {
    id: row
    required property int index
    required property string packageName
    required property string licenseCountText
    required property bool selected
    required property AppThemeState theme
    signal activated(int row)

    objectName: "openSourcePackage_" + packageName
    height: 56
    leftPadding: 16
    rightPadding: 16
    highlighted: selected
    onClicked: row.activated(row.index)

    contentItem: Column {
        spacing: 2
        Text {
            width: parent.width
            text: row.packageName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            font.weight: Font.Medium
            color: row.selected ? row.theme.primary : row.theme.onSurface
        }
        Text {
            width: parent.width
            text: row.licenseCountText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: row.theme.onSurfaceVariant
        }
    }

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: 10
        color: row.selected ? Qt.rgba(row.theme.primary.r, row.theme.primary.g, row.theme.primary.b, 0.12)
                            : Qt.rgba(row.theme.onSurface.r, row.theme.onSurface.g, row.theme.onSurface.b,
                                      row.down ? 0.08 : row.hovered ? 0.04 : 0)
    }
}
