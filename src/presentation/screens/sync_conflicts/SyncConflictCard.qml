import QtQuick
import Corvane.App

// One sync alert: what it concerns, when it was detected, both sides' data
// and its two actions ("Acknowledge" is not offered on a repair alert).
Rectangle {
    id: card
    required property string entryId
    required property string title
    required property string subtitle
    required property var metaLabels
    required property var metaValues
    required property bool repair
    required property bool remoteWithheld
    required property string remoteSnapshot
    required property string localSnapshot
    required property string explanation
    required property bool acknowledging
    required property bool opening
    required property AppThemeState theme
    required property string withheldHint
    required property string openLabel
    required property string acknowledgeLabel
    signal openRequested(string id)
    signal acknowledgeRequested(string id)

    objectName: "syncConflictCard-" + entryId
    implicitHeight: content.implicitHeight + 32
    radius: 16
    color: theme.surfaceContainer
    border.color: theme.outlineVariant

    Column {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 12

        Row {
            spacing: 12
            Rectangle {
                width: 36
                height: 36
                radius: 10
                color: card.theme.errorContainer
                DrawerGlyph {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    kind: "alert"
                    color: card.theme.error
                }
            }
            Column {
                spacing: 2
                Text {
                    objectName: "syncConflictCardTitle"
                    text: card.title
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: card.theme.onSurface
                }
                Text {
                    objectName: "syncConflictCardSubtitle"
                    text: card.subtitle
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: card.theme.error
                }
            }
        }

        DismissibleSelectionArea {
            objectName: "syncConflictMeta"
            width: parent.width
            text: {
                let lines = []
                for (let i = 0; i < card.metaLabels.length; ++i)
                    lines.push(card.metaLabels[i] + ": " + card.metaValues[i])
                return lines.join("\n")
            }
            font.pixelSize: 13
            color: card.theme.onSurface
        }

        Text {
            objectName: "syncConflictWithheldHint"
            visible: card.remoteWithheld
            width: parent.width
            text: card.withheldHint
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: card.theme.onSurfaceVariant
        }

        SyncConflictSnapshotSection {
            objectName: "syncConflictRemoteSnapshot"
            visible: card.remoteSnapshot.length > 0
            width: parent.width
            theme: card.theme
            title: "Remote snapshot"
            body: card.remoteSnapshot
        }

        SyncConflictSnapshotSection {
            objectName: "syncConflictLocalSnapshot"
            visible: card.localSnapshot.length > 0
            width: parent.width
            theme: card.theme
            title: "Local mutation"
            body: card.localSnapshot
        }

        Text {
            width: parent.width
            text: card.explanation
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: card.theme.onSurfaceVariant
        }

        Flow {
            width: parent.width
            layoutDirection: Qt.RightToLeft
            spacing: 10
            AppActionButton {
                objectName: "acknowledgeSyncConflict-" + card.entryId
                theme: card.theme
                style: "filled"
                glyph: "check"
                busy: card.acknowledging
                visible: !card.repair
                enabled: !card.acknowledging && !card.opening
                leftPadding: 16
                rightPadding: 16
                text: card.acknowledgeLabel
                onClicked: card.acknowledgeRequested(card.entryId)
            }
            AppActionButton {
                objectName: "openSyncConflict-" + card.entryId
                theme: card.theme
                style: "outlined"
                glyph: "preview"
                busy: card.opening
                enabled: !card.acknowledging && !card.opening
                leftPadding: 16
                rightPadding: 16
                text: card.openLabel
                onClicked: card.openRequested(card.entryId)
            }
        }
    }
}
