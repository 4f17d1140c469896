pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The tag search sheet: the title and hint, the filter field, the tags in
// use as chips (at most 144 px, then scrolling), and the prompts that carry
// every picked tag; a tap on one closes the sheet with it.
FocusScope {
    id: content
    required property TagSearchSheetRequest request
    required property AppThemeState theme
    // Read once for every tile: each read of the request's map makes a new
    // object, which a delegate would pay for in every binding.
    readonly property var tileStyles: content.request.tileStyles

    StatusColorVisuals {
        id: sheetStatusColors
    }

    // Escape closes the sheet without a result, wherever the focus is in it.
    Keys.onEscapePressed: content.request.dismiss()
    Component.onCompleted: focusAfterFrame.start()
    Timer {
        id: focusAfterFrame
        interval: 0
        onTriggered: filter.forceActiveFocus()
    }

    Column {
        id: top
        width: parent.width
        spacing: 8
        Text {
            objectName: "tagSearchTitle"
            text: content.request.title
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Bold
            color: content.theme.onSurface
        }
        Text {
            objectName: "tagSearchHint"
            width: parent.width
            text: content.request.hint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: content.theme.onSurfaceVariant
        }
        TextField {
            id: filter
            objectName: "tagSearchFilterField"
            width: parent.width
            leftPadding: 34
            placeholderText: content.request.filterHint
            selectByMouse: true
            onTextEdited: content.request.setFilterText(text)
            SearchGlyph {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                kind: "search"
                color: content.theme.onSurfaceVariant
            }
        }
        Flickable {
            objectName: "tagSearchTagArea"
            width: parent.width
            height: Math.min(144, Math.max(tagFlow.height, tagsMessage.visible ? tagsMessage.implicitHeight : 0))
            contentHeight: tagFlow.height
            clip: true
            interactive: contentHeight > height
            Flow {
                id: tagFlow
                width: parent.width
                spacing: 8
                Repeater {
                    model: content.request.chips
                    delegate: AbstractButton {
                        id: chip
                        required property string chipId
                        required property string chipLabel
                        required property bool chipSelected
                        objectName: "tagSearchChip-" + chipId
                        checkable: false
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        implicitWidth: contentItem.implicitWidth + 24
                        implicitHeight: 30
                        onClicked: content.request.toggleTag(chip.chipId)
                        background: Rectangle {
                            radius: 15
                            color: chip.chipSelected ? content.theme.tokens.strongSelectionSurface : "transparent"
                            border.width: 1
                            border.color: chip.chipSelected ? content.theme.primary : content.theme.outline
                        }
                        contentItem: Text {
                            text: chip.chipLabel
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 13
                            font.weight: chip.chipSelected ? Font.Bold : Font.Normal
                            color: chip.chipSelected ? content.theme.primary : content.theme.onSurface
                        }
                    }
                }
            }
            Text {
                id: tagsMessage
                objectName: "tagSearchTagsMessage"
                visible: content.request.tagsMessage !== ""
                width: parent.width
                text: content.request.tagsMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: content.request.tagsFailed ? content.theme.error : content.theme.onSurfaceVariant
            }
        }
    }

    Item {
        id: resultsArea
        objectName: "tagSearchResultsArea"
        y: top.height + 12
        width: parent.width
        height: Math.max(0, parent.height - y)

        BusyIndicator {
            objectName: "tagSearchProgress"
            anchors.centerIn: parent
            width: 24
            height: 24
            visible: content.request.resultsState === "loading"
            running: visible
        }
        Text {
            objectName: "tagSearchResultsMessage"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: content.request.resultsMessage !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: content.request.resultsMessage
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: content.request.resultsState === "error" ? content.theme.error : content.theme.onSurfaceVariant
        }
        ListView {
            objectName: "tagSearchResults"
            anchors.fill: parent
            visible: content.request.resultsState === "results"
            clip: true
            spacing: 6
            model: content.request.resultsModel
            delegate: SearchTile {
                required property string resultKey
                required property string resultTitle
                required property string resultPreview
                required property string resultStatus
                required property string resultProjectName
                required property int index
                width: ListView.view ? ListView.view.width : 0
                height: 12 + titleRowHeight + 4 + content.tileStyles.previewHeight + 12
                key: resultKey
                title: resultTitle
                preview: resultPreview
                titleHighlights: []
                previewHighlights: []
                trailingLabel: resultProjectName
                hasMetadata: false
                activityLabel: ""
                priority: 3
                priorityColor: "transparent"
                showPriorityNumber: false
                status: resultStatus
                pinned: false
                hasMenu: false
                titleRowHeight: content.tileStyles.labelTitleRowHeight
                theme: content.theme
                statusColors: sheetStatusColors
                styles: content.tileStyles
                onActivated: content.request.chooseResult(index)
            }
        }
    }
}
