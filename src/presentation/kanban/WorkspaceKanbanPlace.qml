pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The board in place of the sidebar and the pane: a toolbar (back, title
// and summary, columns, order, status, search, project) above a
// placeholder or the columns side by side in a horizontally scrolling row.
// Every text and decision comes from the board state.
Item {
    id: place
    required property WorkspaceBoardState boardState
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    property bool wide: true

    onVisibleChanged: visible ? boardState.controller.attach() : boardState.controller.detach()
    // Made on first use, it is already visible when it completes.
    Component.onCompleted: if (visible) boardState.controller.attach()
    Component.onDestruction: boardState.controller.detach()

    function showHint(card, text) {
        if (text === "" || !card)
            return
        const origin = card.mapToItem(place, 0, 0)
        hint.text = text
        hint.x = Math.max(0, Math.min(origin.x + 8, place.width - hint.width))
        hint.y = Math.max(0, origin.y - 8 - hint.height)
        hint.visible = true
    }

    Item {
        objectName: "workspaceKanbanBoard"
        anchors.fill: parent

        Item {
            id: toolbar
            readonly property bool wideForm: width >= 1180
            readonly property bool showsClearSearch: searchField.text.length > 0
            width: parent.width
            height: heightFor(showsClearSearch)

            // The toolbar grows by the "Clear search" row while the field
            // has text. Its panel, as wide as the window and shadowed, is
            // painted once per height: a face for each height stays
            // painted, so the first key typed (or the first after a clear)
            // shows the other face instead of painting one in its frame.
            function heightFor(withClearSearch) {
                const controls = controlsFlow.height
                        + (withClearSearch ? controlsBlock.spacing + clearSearchButton.height : 0)
                const content = wideForm ? Math.max(leftBlock.height, controls)
                                         : leftBlock.height + 10 + controls
                return content + 28
            }
            Repeater {
                model: [false, true]
                AppSurface {
                    required property bool modelData
                    objectName: modelData ? "workspaceKanbanToolbarFaceWithClearSearch" : "workspaceKanbanToolbarFace"
                    width: toolbar.width
                    height: toolbar.heightFor(modelData)
                    opacity: toolbar.showsClearSearch === modelData ? 1 : 0
                    radius: 18
                    color: place.theme.panelSurface(place.theme.surface)
                    hasBorder: true
                    borderColor: place.theme.outline
                    borderWidth: 1
                    shadowColor: Qt.rgba(place.theme.shadow.r, place.theme.shadow.g, place.theme.shadow.b, place.theme.dark ? 0.28 : 0.08)
                    shadowBlur: 18
                    shadowOffsetY: 6
                }
            }

            Item {
                id: toolbarContent
                x: 14
                y: 14
                width: parent.width - 28

                Row {
                    id: leftBlock
                    width: toolbar.wideForm ? Math.min(320, toolbarContent.width) : toolbarContent.width
                    spacing: 12
                    KanbanOutlinedButton {
                        id: backButton
                        objectName: "workspaceKanbanBackButton"
                        anchors.verticalCenter: parent.verticalCenter
                        theme: place.theme
                        glyph: "\u2190"
                        text: "Back"
                        onClicked: place.boardState.close()
                    }
                    Column {
                        width: leftBlock.width - backButton.width - 12
                        Text {
                            width: parent.width
                            text: "Kanban board"
                            elide: Text.ElideRight
                            color: place.theme.onSurface
                            font.pixelSize: 20
                            font.bold: true
                        }
                        Text {
                            objectName: "workspaceKanbanSummary"
                            width: parent.width
                            textFormat: Text.PlainText
                            text: place.boardState.summaryText
                            elide: Text.ElideRight
                            color: place.theme.onSurfaceVariant
                            font.pixelSize: 12
                        }
                    }
                }

                Column {
                    id: controlsBlock
                    anchors.right: parent.right
                    y: toolbar.wideForm ? 0 : leftBlock.height + 10
                    width: toolbar.wideForm ? toolbarContent.width - leftBlock.width - 16 : toolbarContent.width
                    spacing: 8
                    WrappedRowLayout {
                        id: controlsFlow
                        width: parent.width
                        spacing: toolbar.wideForm ? 8 : 6
                        rowSpacing: 8
                        alignment: Qt.AlignRight
                        KanbanToolbarControlGroup {
                            theme: place.theme
                            label: "Columns"
                            selectedValue: place.boardState.groupingMode
                            segments: [
                                { value: "status", label: "Status", key: "workspaceKanbanColumns-status" },
                                { value: "priority", label: "Priority", key: "workspaceKanbanColumns-priority" }
                            ]
                            onChosen: (value) => place.boardState.setGroupingMode(value)
                        }
                        KanbanToolbarControlGroup {
                            theme: place.theme
                            label: "Order"
                            selectedValue: place.boardState.orderMode
                            segments: [
                                { value: "secondaryGrouping", label: place.boardState.secondaryOrderLabel, key: "workspaceKanbanOrder-secondaryGrouping" },
                                { value: "recentActivity", label: "Recent activity", key: "workspaceKanbanOrder-recentActivity" }
                            ]
                            onChosen: (value) => place.boardState.setOrderMode(value)
                        }
                        KanbanStatusPicker {
                            theme: place.theme
                            boardState: place.boardState
                            statusColors: place.statusColors
                        }
                        KanbanToolbarLabeledControl {
                            theme: place.theme
                            label: "Search"
                            TextField {
                                id: searchField
                                objectName: "workspaceKanbanSearchField"
                                width: Math.max(200, Math.min(toolbar.wideForm ? 280 : 236,
                                                              toolbar.width * (toolbar.wideForm ? 0.22 : 0.24)))
                                height: 32
                                leftPadding: 28
                                rightPadding: text.length > 0 ? 28 : 8
                                placeholderText: "Filter tasks"
                                text: place.boardState.query
                                font.pixelSize: 13
                                color: place.theme.onSurface
                                placeholderTextColor: place.theme.onSurfaceVariant
                                background: Rectangle {
                                    radius: 10
                                    color: place.theme.surfaceContainerLow
                                    border.width: searchField.activeFocus ? 2 : 1
                                    border.color: searchField.activeFocus ? place.theme.primary : place.theme.outline
                                }
                                onTextEdited: place.boardState.setQuery(text)
                                onActiveFocusChanged: place.boardState.setSearchFieldFocused(activeFocus)
                                SearchGlyph {
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 14
                                    height: 14
                                    kind: "search"
                                    color: place.theme.onSurfaceVariant
                                }
                                AbstractButton {
                                    objectName: "workspaceKanbanSearchClear"
                                    visible: searchField.text.length > 0
                                    anchors.right: parent.right
                                    anchors.rightMargin: 4
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 22
                                    height: 22
                                    ToolTip.visible: hovered
                                    ToolTip.text: "Clear task filter"
                                    hoverEnabled: true
                                    onClicked: place.boardState.clearSearch()
                                    contentItem: Text {
                                        text: "\u2715"
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                        color: place.theme.onSurfaceVariant
                                    }
                                    background: Item {}
                                }
                            }
                        }
                        KanbanProjectPicker {
                            theme: place.theme
                            boardState: place.boardState
                        }
                    }
                    KanbanOutlinedButton {
                        id: clearSearchButton
                        objectName: "workspaceKanbanClearSearchButton"
                        anchors.right: parent.right
                        visible: toolbar.showsClearSearch
                        theme: place.theme
                        glyph: "\u2715"
                        text: "Clear search"
                        onClicked: place.boardState.clearSearch()
                    }
                }
            }
        }

        Connections {
            target: place.boardState
            function onQueryRestored() {
                if (searchField.text !== place.boardState.query) {
                    searchField.text = place.boardState.query
                    searchField.cursorPosition = searchField.text.length
                }
            }
            function onSearchFocusRequested() {
                searchField.forceActiveFocus()
                selectSearchTimer.restart()
            }
            function onHorizontalRestoreRequested() { horizontalRestoreTimer.restart() }
        }
        // After the next frame: the second focus request selects the text.
        Timer {
            id: selectSearchTimer
            interval: 0
            onTriggered: if (place.visible) { searchField.forceActiveFocus(); searchField.selectAll() }
        }
        Timer {
            id: horizontalRestoreTimer
            interval: 0
            onTriggered: columnArea.restore()
        }

        Item {
            id: body
            anchors.top: toolbar.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            width: parent.width

            BusyIndicator {
                objectName: "workspaceKanbanLoading"
                anchors.centerIn: parent
                visible: place.boardState.body === "loading"
                running: visible
                width: 32
                height: 32
            }
            KanbanPlaceholder {
                objectName: "workspaceKanbanEmpty"
                anchors.fill: parent
                visible: place.boardState.body === "empty"
                theme: place.theme
                glyph: "\u25A6"
                glyphColor: place.theme.primary
                badgeColor: place.theme.tokens.strongSelectionSurface
                title: "No tasks to organize"
                explanation: place.boardState.emptyExplanation
                maximumWidth: 360
            }
            KanbanPlaceholder {
                objectName: "workspaceKanbanScopeEmpty"
                anchors.fill: parent
                visible: place.boardState.body === "scopeEmpty"
                theme: place.theme
                glyph: "\u2298"
                glyphColor: place.theme.tokens.activeFilterForeground
                badgeColor: place.theme.tokens.activeFilterBackground
                title: "No tasks match the current scope"
                explanation: place.boardState.scopeEmptyExplanation
                maximumWidth: 400
                KanbanOutlinedButton {
                    objectName: "workspaceKanbanAllProjectsButton"
                    visible: place.boardState.projectSelected
                    theme: place.theme
                    glyph: "\u25A4"
                    text: "All projects"
                    onClicked: place.boardState.selectProject("")
                }
                KanbanOutlinedButton {
                    objectName: "workspaceKanbanShowAllStatusesButton"
                    visible: !place.boardState.allStatusesSelected
                    theme: place.theme
                    glyph: "\u21BA"
                    text: "Show all statuses"
                    onClicked: place.boardState.showAllStatuses()
                }
            }
            KanbanPlaceholder {
                objectName: "workspaceKanbanQueryEmpty"
                anchors.fill: parent
                visible: place.boardState.body === "queryEmpty"
                theme: place.theme
                glyph: "\u2300"
                glyphColor: place.theme.primary
                badgeColor: place.theme.tokens.strongSelectionSurface
                title: place.boardState.queryEmptyTitle
                explanation: "Search checks titles, task notes, project names, and saved prompt text within the current scope."
                maximumWidth: 380
                KanbanOutlinedButton {
                    objectName: "workspaceKanbanQueryEmptyClearButton"
                    theme: place.theme
                    glyph: "\u2715"
                    text: "Clear search"
                    onClicked: place.boardState.clearSearch()
                }
            }

            Flickable {
                id: columnArea
                objectName: "workspaceKanbanHorizontalScrollView"
                readonly property real columnWidth: place.boardState.columnWidthFor(width, place.boardState.columnCount)
                anchors.fill: parent
                visible: place.boardState.body === "columns"
                clip: true
                contentWidth: place.boardState.contentWidthFor(width, place.boardState.columnCount)
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AlwaysOn; interactive: true }

                property bool restoring: false
                function restore() {
                    if (!place.visible || !columnArea.visible)
                        return
                    const target = Math.min(place.boardState.horizontalScrollOffset, Math.max(0, contentWidth - width))
                    if (Math.abs(contentX - target) >= 0.5) {
                        restoring = true
                        contentX = target
                        restoring = false
                    }
                }
                onContentXChanged: if (!restoring) place.boardState.setHorizontalScrollOffset(contentX)
                onContentWidthChanged: horizontalRestoreTimer.restart()

                Row {
                    objectName: place.boardState.columnsKey
                    x: Math.max(0, (columnArea.contentWidth - width) / 2)
                    height: columnArea.height - 12
                    spacing: 14
                    Repeater {
                        // The column views stay while the board is hidden
                        // (their columns let go of their tasks) and are
                        // brought up to date by key when it shows again.
                        model: place.boardState.columns
                        delegate: KanbanColumnView {
                            width: columnArea.columnWidth
                            height: parent ? parent.height : 0
                            boardState: place.boardState
                            theme: place.theme
                            statusColors: place.statusColors
                            onConversationOpened: (id) => place.boardState.openConversation(id, place.wide)
                            onHintRequested: (card, text) => place.showHint(card, text)
                            onHintDismissed: hint.visible = false
                        }
                    }
                }
            }
        }

        // The hover hint takes no pointer event from the board under it.
        Rectangle {
            id: hint
            property alias text: hintText.text
            objectName: "kanbanConversationHoverHint"
            visible: false
            enabled: false
            z: 100
            width: hintText.implicitWidth + 20
            height: hintText.implicitHeight + 14
            radius: 8
            color: place.theme.inverseSurface
            Text {
                id: hintText
                x: 10
                y: 7
                color: place.theme.onInverseSurface
                font.pixelSize: 12
                lineHeight: 1.2
            }
        }
    }
}
