pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The snippet library sheet: the title with "New snippet", the filter
// field (focused at opening), and the snippets as cards, 6 px apart.
FocusScope {
    id: content
    required property SnippetLibrarySheetRequest request
    required property AppThemeState theme

    implicitHeight: 460
    // Escape closes the sheet, wherever the focus is in it.
    Keys.onEscapePressed: content.request.dismiss()
    Component.onCompleted: filter.forceActiveFocus()

    Item {
        id: header
        width: parent.width
        height: 40
        Text {
            objectName: "snippetLibraryTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - newButton.width - 12
            text: content.request.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 20
            font.weight: Font.Bold
            color: content.theme.onSurface
        }
        SnippetLibraryTonalButton {
            id: newButton
            objectName: "snippetLibraryNewButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            theme: content.theme
            glyph: "plus"
            text: "New snippet"
            onClicked: content.request.newSnippet()
        }
    }
    TextField {
        id: filter
        objectName: "snippetLibraryFilterField"
        y: header.height + 8
        width: parent.width
        focus: true
        leftPadding: 34
        placeholderText: content.request.filterHint
        selectByMouse: true
        onTextChanged: content.request.setFilterText(text)
        SearchGlyph {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            kind: "search"
            color: content.theme.onSurfaceVariant
        }
        TextFieldContextMenu { target: filter; theme: content.theme }
    }

    Item {
        objectName: "snippetLibraryListArea"
        y: filter.y + filter.height + 12
        width: parent.width
        height: Math.max(0, parent.height - y)
        Text {
            objectName: "snippetLibraryEmpty"
            anchors.centerIn: parent
            visible: list.count === 0
            text: content.request.emptyText
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: content.theme.onSurfaceVariant
        }
        ListView {
            id: list
            objectName: "snippetLibraryList"
            anchors.fill: parent
            clip: true
            spacing: 6
            // Room for the delete button that stands over a card's corner.
            topMargin: 4
            model: content.request.cards
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: SnippetLibraryCard {
                required property var modelData
                objectName: "snippetLibraryCard-" + modelData.id
                width: ListView.view ? ListView.view.width - 10 : 0
                theme: content.theme
                snippet: modelData
                onEdit: content.request.editSnippet(modelData.id)
                onRemove: content.request.deleteSnippet(modelData.id)
                onInsert: content.request.insert(modelData.id)
                onInsertAndClose: content.request.insertAndClose(modelData.id)
            }
        }
    }
}
