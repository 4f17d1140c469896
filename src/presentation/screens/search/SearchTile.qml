import QtQuick
import Corvane.App

// One search hit (see search_tile_item.h). A list builds one for every hit
// that scrolls in: the tile places, fills and colours these parts itself as
// its values change, so they hold constants only (no binding per part), and
// the tile finds them by their names.
SearchTileItem {
    id: tile

    HoverHandler {
        id: hover
        objectName: "searchResultHover"
        onHoveredChanged: tile.hovered = hover.hovered
    }
    TapHandler {
        objectName: "searchResultTap"
        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.WithinBounds
        onTapped: tile.activated(tile.key)
    }
    TapHandler {
        id: rightTap
        objectName: "searchResultMenuTap"
        acceptedButtons: Qt.RightButton
        enabled: false
        onPressedChanged: {
            if (rightTap.pressed)
                tile.menuRequested(tile.key, rightTap.point.scenePosition)
        }
    }

    Rectangle {
        objectName: "searchResultStatusDot"
        width: 10
        height: 10
        radius: 5
    }
    Text {
        objectName: "searchResultTrailingLabel"
        horizontalAlignment: Text.AlignRight
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }
    Text {
        objectName: "searchResultActivity"
        textFormat: Text.PlainText
    }
    Text {
        objectName: "searchResultPriority"
        textFormat: Text.PlainText
    }
}
