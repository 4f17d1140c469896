import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The main screen: the loading view until the editor is ready, then the
// sidebar and the pane side by side (wide) or one at a time (narrow), the
// drawer, the board over everything while it is open, the banner, the
// progress overlay, and the layers the menus and dialogs open in.
Item {
    id: screen
    objectName: "workspaceScreen"

    required property WorkspaceScreenState screenState
    required property AppThemeState theme
    property AppToastController toasts: null

    readonly property WorkspaceNavigationState navigation: screenState.navigation
    readonly property bool wide: navigation.isWideLayout(width)
    readonly property bool ready: navigation.ready
    readonly property bool paneShownNarrow: navigation.mobileShowsWorkspace
                                            && navigation.selectedConversationId !== ""

    // The controls draw with the theme's colours.
    AppThemePalette {
        target: screen
        theme: screen.theme
    }

    Component.onCompleted: screenState.start()

    // The views that do not show at start are loaded by their file's address
    // the first time they are wanted. A type named in this file would be
    // compiled with it at start, with every type it uses, and kept for the
    // whole session even if it never shows.
    function loadOnce(loader: Loader, file: string, properties: var) {
        if (loader.status === Loader.Null)
            loader.setSource(Qt.resolvedUrl(file), properties)
    }
    // A page made anew on each opening and let go when it closes.
    function loadWhile(loader: Loader, wanted: bool, file: string, properties: var) {
        if (wanted)
            loader.setSource(Qt.resolvedUrl(file), properties)
        else
            loader.source = ""
    }

    // Follows the user's palette: a colour change recolours every dot and chip at once.
    StatusColorVisuals {
        id: workspaceStatusColors
        controller: screen.screenState.statusColorSettings.controller
    }

    Connections {
        target: screen.navigation
        function onMainShortcutFocusRequested() { shortcutScope.forceActiveFocus() }
    }

    AppToastHost {
        anchors.fill: parent
        theme: screen.theme
        toasts: screen.toasts

        AppThemedBackground {
            anchors.fill: parent
            theme: screen.theme

            BusyIndicator {
                objectName: "workspaceLoading"
                anchors.centerIn: parent
                width: 32
                height: 32
                visible: !screen.ready
                running: visible
            }

            WorkspaceShortcutScope {
                id: shortcutScope
                objectName: "workspaceShortcutScope"
                anchors.fill: parent
                router: screen.screenState.shortcuts
                focus: true

            FocusScope {
                id: mainScope
                objectName: "workspaceMainShortcutScope"
                anchors.fill: parent
                // The banner's card floats at the top centre; the workspace
                // moves below it so that the card covers none of its controls.
                anchors.topMargin: banner.visible ? banner.height : 0
                visible: screen.ready && !screen.navigation.showKanbanBoard
                enabled: visible
                focus: true

                WorkspaceSidebar {
                    id: sidebar
                    objectName: "sidebarPlace"
                    sidebarState: screen.screenState.sidebar
                    searchState: screen.screenState.sidebarSearch
                    projectPickerState: screen.screenState.projectPicker
                    navigation: screen.navigation
                    syncNowButton: screen.screenState.syncNowButton
                    theme: screen.theme
                    desktopControls: screen.wide
                    compact: !screen.wide
                    x: screen.wide ? 10 : 0
                    y: screen.wide ? 10 : 0
                    width: screen.wide ? screen.screenState.preferences.desktopLeftPaneWidthPixels : mainScope.width
                    height: screen.wide ? mainScope.height - 20 : mainScope.height
                    // Narrow: the sidebar and the pane cross-fade in 240 ms.
                    opacity: screen.wide || !screen.paneShownNarrow ? 1 : 0
                    visible: opacity > 0
                    enabled: screen.wide || !screen.paneShownNarrow
                    Behavior on opacity {
                        enabled: !screen.wide
                        NumberAnimation { duration: 240; easing.type: sidebar.opacity > 0.5 ? Easing.InCubic : Easing.OutCubic }
                    }
                    onOpenDrawerRequested: screen.navigation.openNavigationDrawer()
                }

                // The pane exists while it is shown: it attaches to its
                // controller then, and the controller keeps what comes meanwhile.
                // The board only covers it: the pane stays (hidden with the
                // main scope) rather than being made again on every closing.
                Loader {
                    id: pane
                    x: screen.wide ? sidebar.x + sidebar.width + 10 : 0
                    y: screen.wide ? 10 : 0
                    width: screen.wide ? mainScope.width - x - 10 : mainScope.width
                    height: screen.wide ? mainScope.height - 20 : mainScope.height
                    opacity: screen.wide || screen.paneShownNarrow ? 1 : 0
                    visible: opacity > 0
                    enabled: screen.wide || screen.paneShownNarrow
                    Behavior on opacity {
                        enabled: !screen.wide
                        NumberAnimation { duration: 240; easing.type: pane.opacity > 0.5 ? Easing.InCubic : Easing.OutCubic }
                    }
                    // Made from its file (Qt 6.4's Loader cannot make a
                    // component bound to this file's ids) while it shows.
                    readonly property bool wanted: screen.ready && opacity > 0
                    onWantedChanged: show()
                    Component.onCompleted: show()
                    function show() {
                        screen.loadWhile(pane, wanted, "../pane/WorkspacePanePlace.qml", {
                            objectName: "panePlace",
                            paneState: screen.screenState.pane,
                            shortcuts: screen.screenState.shortcuts,
                            theme: screen.theme,
                            compact: !screen.wide
                        })
                    }
                }
                Binding {
                    target: pane.item
                    property: "theme"
                    value: screen.theme
                }
                Binding {
                    target: pane.item
                    property: "compact"
                    value: !screen.wide
                }

                // Quick search, floating at the top right over the sidebar and
                // the pane; made the first time it opens, then kept.
                Loader {
                    id: quickSearchLoader
                    objectName: "quickSearchOverlayLoader"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: 12
                    anchors.rightMargin: 12
                    readonly property bool wanted: screen.screenState.quickSearch.overlay.visible
                    onWantedChanged: if (wanted) screen.loadOnce(quickSearchLoader, "../search/QuickSearchOverlay.qml", {
                        quickSearch: screen.screenState.quickSearch,
                        theme: screen.theme,
                        availableWidth: mainScope.width
                    })
                }
                Binding {
                    target: quickSearchLoader.item
                    property: "availableWidth"
                    value: mainScope.width
                }
            }

            // On OpenGL the board draws through a layer while it is open. The
            // window's renderer pools its batches for good and hands them round
            // on each rebuild, so the board's many batches would stay in that
            // pool, each growing to the largest content it ever held; a layer's
            // renderer and its buffers go when the board closes. The layer spans
            // the margins, where the panels' shadows fall. Qt's software
            // renderer keeps no such buffers.
            Item {
                anchors.fill: parent
                layer.enabled: kanbanLoader.visible && GraphicsInfo.api !== GraphicsInfo.Software
                               && GraphicsInfo.api !== GraphicsInfo.Unknown

                // The board is made the first time it opens, then kept.
                Loader {
                    id: kanbanLoader
                    objectName: "kanbanLoader"
                    anchors.fill: parent
                    anchors.margins: 10
                    visible: screen.ready && screen.navigation.showKanbanBoard
                    onVisibleChanged: if (visible) screen.loadOnce(kanbanLoader, "../../kanban/WorkspaceKanbanPlace.qml", {
                        objectName: "kanbanPlace",
                        boardState: screen.screenState.board,
                        theme: screen.theme,
                        statusColors: workspaceStatusColors,
                        wide: screen.wide
                    })
                }
                Binding {
                    target: kanbanLoader.item
                    property: "wide"
                    value: screen.wide
                }
            }

            // The drawer's rows follow the layout while the drawer is not made yet.
            Binding {
                target: screen.screenState.drawer
                property: "desktopLayout"
                value: screen.wide
            }

            // Inside the shortcut scope: keys its rows do not use still reach
            // the workspace (the theme and wallpaper chords among them). Made
            // the first time it opens, then kept.
            Loader {
                id: drawerLoader
                objectName: "navigationDrawerLoader"
                anchors.fill: parent
                readonly property bool wanted: screen.screenState.drawer.open
                onWantedChanged: if (wanted) screen.loadOnce(drawerLoader, "../drawer/WorkspaceNavigationDrawer.qml", {
                    objectName: "navigationDrawer",
                    drawerState: screen.screenState.drawer,
                    theme: screen.theme
                })
            }
            // The drawer gives the keys back to the workspace as it closes.
            Connections {
                target: drawerLoader.item
                ignoreUnknownSignals: true
                function onClosedWithFocus() { shortcutScope.forceActiveFocus() }
            }

            // The shortcut guide is made the first time it shows, then kept.
            Loader {
                id: shortcutsOverlayLoader
                objectName: "workspaceShortcutsOverlayLoader"
                anchors.fill: parent
                readonly property bool wanted: screen.screenState.shortcuts.guide.visible
                onWantedChanged: if (wanted) screen.loadOnce(shortcutsOverlayLoader, "../../shortcuts/WorkspaceShortcutsOverlay.qml", {
                    theme: screen.theme,
                    controller: screen.screenState.shortcuts.guide,
                    sections: screen.screenState.shortcuts.guideSections,
                    title: screen.screenState.shortcuts.guideTitle
                })
            }
            Binding {
                target: shortcutsOverlayLoader.item
                property: "sections"
                value: screen.screenState.shortcuts.guideSections
            }
            Binding {
                target: shortcutsOverlayLoader.item
                property: "title"
                value: screen.screenState.shortcuts.guideTitle
            }
            }

            // Under a running data operation the overlay's card takes the
            // banner's place, so the banner steps aside meanwhile.
            WorkspaceBanner {
                id: banner
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                bannerState: screen.screenState.banner
                theme: screen.theme
                opacity: screen.screenState.drawer.dataOperationMessage === "" ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
            }

            // Every menu and dialog of the workspace opens in these two layers,
            // both made when the first menu or dialog is asked for, then kept.
            // The menu layer is made first either way: popups of one z stack in
            // the order they were made, so a dialog stands above a menu.
            Item {
                id: layers
                anchors.fill: parent
                readonly property bool wanted: screen.screenState.menus.current !== null
                                               || screen.screenState.dialogs.current !== null
                onWantedChanged: if (wanted) make()
                Component.onCompleted: if (wanted) make()
                function make() {
                    screen.loadOnce(menuLayerLoader, "../../widgets/WorkspaceMenuLayer.qml", {
                        host: screen.screenState.menus,
                        theme: screen.theme,
                        statusColors: workspaceStatusColors
                    })
                    screen.loadOnce(dialogLayerLoader, "../../widgets/WorkspaceDialogLayer.qml", {
                        host: screen.screenState.dialogs,
                        theme: screen.theme
                    })
                }

                Loader {
                    id: menuLayerLoader
                    objectName: "workspaceMenuLayerLoader"
                    anchors.fill: parent
                }
                Loader {
                    id: dialogLayerLoader
                    objectName: "workspaceDialogLayerLoader"
                    anchors.fill: parent
                }
            }

            // The status colour page covers the workspace while it is shown;
            // it is made on each opening, so it starts on DONE.
            Loader {
                id: statusColorSettingsLoader
                objectName: "statusColorSettingsLoader"
                anchors.fill: parent
                readonly property bool wanted: screen.screenState.statusColorSettings.shown
                visible: wanted
                function follow() {
                    screen.loadWhile(statusColorSettingsLoader, wanted, "../../status_colors/StatusColorSettingsScreen.qml", {
                        settings: screen.screenState.statusColorSettings,
                        theme: screen.theme
                    })
                }
                onWantedChanged: follow()
                Component.onCompleted: if (wanted) follow()
            }

            // Before the legal page: registering shows the terms over it.
            Loader {
                id: syncAccountLoader
                objectName: "syncAccountLoader"
                anchors.fill: parent
                readonly property bool wanted: screen.screenState.syncAccount !== null && screen.screenState.syncAccount.shown
                visible: wanted
                function follow() {
                    screen.loadWhile(syncAccountLoader, wanted, "../account/SyncAccountScreen.qml", {
                        account: screen.screenState.syncAccount,
                        theme: screen.theme
                    })
                }
                onWantedChanged: follow()
                Component.onCompleted: if (wanted) follow()
            }

            Loader {
                id: legalDocumentsLoader
                objectName: "legalDocumentsLoader"
                anchors.fill: parent
                readonly property bool wanted: screen.screenState.legalDocuments.shown
                visible: wanted
                function follow() {
                    screen.loadWhile(legalDocumentsLoader, wanted, "../legal/LegalDocumentsScreen.qml", {
                        legal: screen.screenState.legalDocuments,
                        theme: screen.theme
                    })
                }
                onWantedChanged: follow()
                Component.onCompleted: if (wanted) follow()
            }

            // The sync alerts page.
            Loader {
                id: syncConflictsLoader
                objectName: "syncConflictsLoader"
                anchors.fill: parent
                readonly property bool wanted: screen.screenState.syncConflicts.shown
                visible: wanted
                function follow() {
                    screen.loadWhile(syncConflictsLoader, wanted, "../sync_conflicts/SyncConflictsScreen.qml", {
                        alertsPage: screen.screenState.syncConflicts,
                        theme: screen.theme
                    })
                }
                onWantedChanged: follow()
                Component.onCompleted: if (wanted) follow()
            }

            // Made the first time a data operation runs, then kept. Its message
            // starts empty, so the first showing fades in as the later ones do.
            Loader {
                id: progressOverlayLoader
                objectName: "backupProgressOverlayLoader"
                anchors.fill: parent
                readonly property bool wanted: screen.screenState.drawer.dataOperationMessage !== ""
                onWantedChanged: if (wanted) screen.loadOnce(progressOverlayLoader, "../drawer/DataOperationProgressOverlay.qml", {
                    objectName: "backupProgressOverlay",
                    message: "",
                    progress: screen.screenState.drawer.dataOperationProgress,
                    theme: screen.theme
                })
            }
            Binding {
                target: progressOverlayLoader.item
                property: "message"
                value: screen.screenState.drawer.dataOperationMessage
            }
            Binding {
                target: progressOverlayLoader.item
                property: "progress"
                value: screen.screenState.drawer.dataOperationProgress
            }
        }
    }
}
