pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The versions of one prompt, newest first, divided by thin lines; the
// empty text while none has arrived or there are none. Escape closes it.
FocusScope {
    id: sheet
    required property VersionHistorySheetRequest request
    required property AppThemeState theme

    focus: true
    Keys.onEscapePressed: sheet.request.dismiss()

    Text {
        objectName: "versionHistoryEmptyText"
        anchors.centerIn: parent
        visible: sheet.request.empty
        text: sheet.request.emptyText
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: sheet.theme.onSurfaceVariant
    }

    ListView {
        id: list
        objectName: "versionHistoryList"
        anchors.fill: parent
        visible: !sheet.request.empty
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: sheet.request.versions
        spacing: 0
        ScrollBar.vertical: ScrollBar {}
        delegate: Column {
            id: row
            required property int index
            required property string key
            required property string versionLabel
            required property string reasonText
            required property bool canCopy
            required property string createdText
            required property string content
            width: ListView.view ? ListView.view.width - 12 : 0
            // The divider between entries: 16 px high with a line in the middle.
            Item {
                width: row.width
                height: row.index > 0 ? 16 : 0
                Rectangle {
                    visible: row.index > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: sheet.theme.outlineVariant
                }
            }
            VersionHistoryEntry {
                width: row.width
                theme: sheet.theme
                index: row.index
                key: row.key
                versionLabel: row.versionLabel
                reasonText: row.reasonText
                canCopy: row.canCopy
                createdText: row.createdText
                content: row.content
                onCopyRequested: (i) => sheet.request.copyVersionText(i)
            }
        }
    }
}
