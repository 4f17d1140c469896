import QtQuick
import Corvane.App

// A dropdown menu's card where its request places it: the request's own
// content when it brings one, else its entries in a list.
Item {
    id: dropdown
    required property AnchoredDropdownRequest request
    required property AppThemeState theme

    readonly property rect cardRect: request ? request.cardRect(width, height) : Qt.rect(0, 0, 0, 0)

    MenuCard {
        objectName: dropdown.request ? dropdown.request.menuKey : ""
        theme: dropdown.theme
        x: dropdown.cardRect.x
        y: dropdown.cardRect.y
        width: dropdown.cardRect.width
        height: dropdown.cardRect.height

        // A caller's content gets the request and the theme once made; the
        // list is made with them (they are required there) and follows the
        // theme.
        Loader {
            id: content
            anchors.fill: parent
            focus: true
            onLoaded: {
                if (dropdown.request.content) {
                    content.item.request = dropdown.request
                    content.item.theme = dropdown.theme
                }
            }
            Component.onCompleted: {
                if (dropdown.request.content)
                    content.sourceComponent = dropdown.request.content
                else
                    content.setSource(Qt.resolvedUrl("AnchoredDropdownList.qml"),
                                      { request: dropdown.request, theme: dropdown.theme })
            }
        }
    }
    Binding {
        target: content.item as AnchoredDropdownList
        property: "theme"
        value: dropdown.theme
    }
}
