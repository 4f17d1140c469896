import QtQuick
import Corvane.App

// One row of the sidebar's search results at its computed extent: a hit's
// tile (with 6 px below), a section header or one of the task list's
// separators. Nearly every row is a hit, so the row is the tile itself and
// takes the model's roles as its own properties; it makes the view of the
// other kinds only for a row of that kind (see search_tile_item.h).
SearchTile {
    required kind
    required countText
    required count
    required collapsed
    required dayKey
    required label
    required extent
    required padTop
}
