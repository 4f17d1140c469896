import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One snippet of the library: its title with an edit button, a preview of
// its content, the usage and "Included in new tasks" badges with the two
// insert buttons; a delete button shows over the top-left corner while the
// pointer is over the card.
Item {
    id: card
    required property AppThemeState theme
    required property var snippet
    signal edit()
    signal remove()
    signal insert()
    signal insertAndClose()

    implicitHeight: panel.height
    property bool hovered: hover.hovered

    HoverHandler { id: hover }

    Panel {
        id: panel
        width: card.width
        height: column.implicitHeight + 2 * insets
        theme: card.theme
        insets: 10

        Column {
            id: column
            width: parent.width
            spacing: 8
            Item {
                width: parent.width
                height: 28
                Text {
                    objectName: "snippetLibraryCardTitle"
                    x: 22
                    width: parent.width - x - editButton.width - 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.snippet.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: card.theme.onSurface
                }
                AbstractButton {
                    id: editButton
                    objectName: "snippetLibraryCardEdit"
                    anchors.right: parent.right
                    width: 28
                    height: 28
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    ToolTip.visible: hovered
                    ToolTip.text: "Edit"
                    onClicked: card.edit()
                    background: Rectangle {
                        radius: 14
                        color: editButton.hovered ? Qt.rgba(card.theme.onSurface.r, card.theme.onSurface.g,
                                                            card.theme.onSurface.b, 0.08) : "transparent"
                    }
                    contentItem: Item {
                        SearchGlyph {
                            anchors.centerIn: parent
                            width: 16
                            height: 16
                            kind: "edit"
                            color: card.theme.onSurfaceVariant
                        }
                    }
                }
            }
            Text {
                objectName: "snippetLibraryCardPreview"
                width: parent.width
                text: card.snippet.preview
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: card.theme.onSurfaceVariant
            }
            Flickable {
                width: parent.width
                height: actions.height
                contentWidth: actions.width
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentWidth > width
                clip: true
                Row {
                    id: actions
                    spacing: 8
                    height: 34
                    MetaBadge {
                        objectName: "snippetLibraryCardUses"
                        anchors.verticalCenter: parent.verticalCenter
                        theme: card.theme
                        label: card.snippet.usesLabel
                        decorated: true
                    }
                    MetaBadge {
                        objectName: "snippetLibraryCardIncluded"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: card.snippet.included
                        theme: card.theme
                        label: "Included in new tasks"
                        decorated: true
                    }
                    SnippetLibraryTonalButton {
                        objectName: "snippetLibraryCardInsert"
                        theme: card.theme
                        text: "Insert"
                        onClicked: card.insert()
                    }
                    SnippetLibraryTonalButton {
                        objectName: "snippetLibraryCardInsertAndClose"
                        theme: card.theme
                        text: "Insert & close"
                        onClicked: card.insertAndClose()
                    }
                }
            }
        }
    }

    DialogCardActionButton {
        objectName: "snippetLibraryCardDelete"
        x: 8 - (26 - 18) / 2
        y: 8 - (26 - 18) / 2
        theme: card.theme
        shown: card.hovered
        glyph: "\u2212"
        tooltip: card.snippet.deleteTooltip
        onTapped: card.remove()
    }
}
