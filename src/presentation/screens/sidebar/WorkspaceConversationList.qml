pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The sidebar's task list below its header. Its length is the rows' computed
// total, and it builds only the rows in and near the viewport, each at the
// top and height its row computed, so offsets, reveals and restores never
// wait for layout. The header (given by the shell) stands above the list
// while pinned, else it scrolls with it as the first part of the content.
// In the narrow layout pulling the list past its top syncs.
Item {
    id: list
    required property SidebarConversationListState listState
    required property AppThemeState theme
    // The search results, shown in the rows' place while a query is not blank.
    property SidebarSearchState searchState: null
    readonly property bool showsResults: searchState !== null && !listState.showsTaskList
    // The sidebar's header content: its file and the properties it is made
    // with; its height is its implicit height. No header without a file.
    property url headerSource: ""
    property var headerProperties: ({})
    readonly property bool hasHeader: headerSource != ""
    // The whole sidebar's height: below 420 px a pinned header scrolls in
    // at most half of the list's area.
    property real sidebarHeight: height
    // A left click on the list that no row takes.
    signal backgroundTapped()
    // Read once for every tile: a map made per delegate, or re-read on each
    // layout change, costs each scrolled-in tile its bindings again.
    readonly property var tileStyles: list.listState.tileStyles
    // The same for the search results' tiles.
    readonly property var searchTileStyles: list.searchState !== null ? list.searchState.tileStyles : ({})

    objectName: "workspaceConversationList"

    // A jump builds the rows in view for its first frame and the rest after
    // it: the list follows the frames of the window it is shown in.
    readonly property var shownIn: Window.window
    onShownInChanged: list.listState.window.followFrames(list.shownIn)
    Component.onCompleted: list.listState.window.followFrames(list.shownIn)

    // The pinned header in a view of its own, which scrolls only when the
    // sidebar is too short for the whole block.
    Flickable {
        id: pinnedHeaderView
        objectName: "workspaceSidebarPinnedHeaderView"
        visible: pinnedHeader.active
        width: parent.width
        height: pinnedHeader.active
                ? list.listState.pinnedHeaderExtent(pinnedHeader.height, list.sidebarHeight, list.height - 1)
                : 0
        contentWidth: width
        contentHeight: pinnedHeader.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        clip: true
        ScrollBar.vertical: ScrollBar { policy: pinnedHeaderView.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Loader {
            id: pinnedHeader
            objectName: "workspaceSidebarPinnedHeader"
            width: pinnedHeaderView.width
            active: list.listState.headerPinned && list.hasHeader
            Component.onCompleted: if (list.hasHeader) setSource(list.headerSource, list.headerProperties)
        }
    }
    // The pinned header's 1 px divider (the scrolling header draws its own).
    // Antialiased only to share the rounded shapes' way of drawing: an
    // opaque plain rectangle under a clip would be one more shader program
    // for the first frame to make, and a pixel-aligned line looks the same.
    Rectangle {
        visible: pinnedHeader.active
        y: pinnedHeaderView.height
        width: parent.width
        height: 1
        color: list.theme.outlineVariant
        antialiasing: true
    }

    Flickable {
        id: flick
        objectName: list.listState.headerPinned ? "workspaceSidebarConversationListLazy" : "workspaceSidebarScrollView"
        y: pinnedHeader.active ? pinnedHeaderView.height + 1 : 0
        width: parent.width
        height: Math.max(0, parent.height - y)
        clip: true
        contentWidth: width
        contentHeight: list.showsResults
                       ? Math.max(rowsTop + list.searchState.totalExtent + 8,
                                  list.searchState.resultsState === "results" ? 0 : height)
                       : Math.max(list.listState.contentHeight, list.listState.isEmpty ? height : 0)
        boundsBehavior: list.listState.pullToSyncEnabled ? Flickable.DragOverBounds : Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: ScrollBar {}

        // The scrolling header and its 1 px divider, above the rows.
        readonly property real headerExtent: scrollingHeader.active ? scrollingHeader.height + 1 : 0
        readonly property real rowsTop: headerExtent + 8
        // The task whose tile is under the pointer ("" for none); the
        // content's offset is passed so a scroll under a resting pointer
        // looks again.
        readonly property string hoveredConversationId: rowHover.hovered
                                                        ? taskAt(rowHover.point.scenePosition, contentY) : ""
        function taskAt(scene: point, offset: real): string {
            const at = flick.contentItem.mapFromItem(null, scene.x, scene.y)
            const row = flick.contentItem.childAt(at.x, at.y) as ConversationListRowItem
            return row !== null && row.kind === "task" ? row.conversationId : ""
        }

        function reportViewport() {
            list.listState.setViewport(width, height, headerExtent)
            reportResultsViewport()
        }
        function reportResultsViewport() {
            if (list.searchState !== null)
                list.searchState.setViewport(contentY - rowsTop, height)
        }
        onWidthChanged: reportViewport()
        onHeightChanged: reportViewport()
        onHeaderExtentChanged: reportViewport()
        Component.onCompleted: {
            list.listState.reportOffset(contentY)
            reportViewport()
        }
        onContentYChanged: {
            list.listState.reportOffset(contentY)
            reportResultsViewport()
        }
        // A drag or a wheel turn by the person ends a waiting restore.
        onMovementStarted: list.listState.userScrolled()
        onDragEnded: {
            if (list.listState.pullToSyncEnabled && contentY < -64)
                list.listState.pullToSync()
        }

        Connections {
            target: list.listState
            function onJumpRequested(contentY) { flick.contentY = contentY }
        }

        Loader {
            id: scrollingHeader
            objectName: "workspaceSidebarScrollingHeader"
            width: flick.width
            active: !list.listState.headerPinned && list.hasHeader
            Component.onCompleted: if (list.hasHeader) setSource(list.headerSource, list.headerProperties)
        }
        Rectangle {
            visible: scrollingHeader.active
            y: scrollingHeader.height
            width: flick.width
            height: 1
            color: list.theme.outlineVariant
            antialiasing: true // as the pinned header's divider
        }

        // Clicks that no row takes (gaps, separators, the empty part): a
        // right click may open the done days' menu, a left one is the
        // background's.
        MouseArea {
            objectName: "workspaceSidebarConversationListBackground"
            y: flick.headerExtent
            width: flick.width
            height: Math.max(0, Math.max(flick.contentHeight, flick.height) - y)
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onPressed: mouse => {
                if (mouse.button !== Qt.RightButton)
                    return
                const scene = mapToItem(null, mouse.x, mouse.y)
                list.listState.requestDoneDayBulkMenu(mouse.y + y, Qt.point(scene.x, scene.y))
            }
            onClicked: mouse => {
                if (mouse.button === Qt.LeftButton)
                    list.backgroundTapped()
            }
        }

        // One hover tracker for every row, on the content: as the content
        // moves under a resting pointer it gets the pointer's new place and
        // the row there is looked up, instead of a handler in each tile
        // taking a hover event on every scrolled frame.
        HoverHandler {
            id: rowHover
        }
        Repeater {
            model: list.listState.window
            delegate: ConversationListRowView {
                x: 8
                y: flick.rowsTop + rowTop
                width: flick.width - 16
                theme: list.theme
                statusColors: list.listState.statusColors
                styles: list.tileStyles
                hoveredConversationId: flick.hoveredConversationId
                onOpened: id => list.listState.openConversation(id)
                onMenuRequested: (id, scenePoint) => list.listState.showTaskMenu(id, scenePoint)
                onStatusToggled: status => list.listState.toggleStatusGroup(status)
                onDayToggled: dayKey => list.listState.toggleDoneDayGroup(dayKey)
            }
        }

        // The search results: only the rows near the viewport, each at its top.
        Repeater {
            model: list.showsResults ? list.searchState.window : null
            delegate: SearchResultRowView {
                required property real rowTop
                x: 8
                y: flick.rowsTop + rowTop
                width: flick.width - 16
                theme: list.theme
                statusColors: list.searchState.statusColors
                styles: list.searchTileStyles
                onActivated: key => list.searchState.activate(key)
                onMenuRequested: (key, scenePoint) => list.searchState.showMenu(key, scenePoint)
                onStatusToggled: status => list.searchState.toggleStatusGroup(status)
                onDayToggled: dayKey => list.searchState.toggleDoneDayGroup(dayKey)
            }
        }
        // Searching, an error or "No matches", centred in the rows' place.
        Item {
            objectName: "workspaceSidebarSearchFill"
            visible: list.showsResults && list.searchState.resultsState !== "results"
            y: flick.headerExtent
            width: flick.width
            height: Math.max(0, flick.height - flick.headerExtent)
            BusyIndicator {
                objectName: "workspaceSidebarSearchProgress"
                anchors.centerIn: parent
                visible: list.showsResults && list.searchState.resultsState === "loading"
                running: visible
                width: 28
                height: 28
            }
            Text {
                objectName: "workspaceSidebarSearchMessage"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: list.showsResults && list.searchState.fillMessage !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: list.showsResults ? list.searchState.fillMessage : ""
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: list.searchState !== null && list.searchState.resultsState === "error" ? Font.DemiBold : Font.Normal
                color: list.searchState !== null && list.searchState.resultsState === "error" ? list.theme.error
                                                                                            : list.theme.onSurfaceVariant
            }
        }

        ConversationListEmptyState {
            visible: list.listState.showsTaskList && list.listState.isEmpty
            y: flick.headerExtent
            width: flick.width
            height: Math.max(0, flick.height - flick.headerExtent)
            icon: list.listState.emptyIcon
            title: list.listState.emptyTitle
            hint: list.listState.emptyHint
            theme: list.theme
        }
    }

    BusyIndicator {
        objectName: "workspaceSidebarPullToSyncIndicator"
        visible: list.listState.syncing
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
        y: flick.y + 8
        width: 28
        height: 28
    }
}
