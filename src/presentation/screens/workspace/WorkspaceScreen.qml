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
                    active: screen.ready && opacity > 0
                    enabled: screen.wide || screen.paneShownNarrow
                    Behavior on opacity {
                        enabled: !screen.wide
                        NumberAnimation { duration: 240; easing.type: pane.opacity > 0.5 ? Easing.InCubic : Easing.OutCubic }
                    }
                    // qmllint disable unqualified
                    sourceComponent: WorkspacePanePlace {
                        objectName: "panePlace"
                        paneState: screen.screenState.pane
                        shortcuts: screen.screenState.shortcuts
                        theme: screen.theme
                        compact: !screen.wide
                    }
                }

                // Quick search, floating at the top right over the sidebar and
                // the pane; made the first time it opens, then kept.
                Loader {
                    objectName: "quickSearchOverlayLoader"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: 12
                    anchors.rightMargin: 12
                    active: false
                    readonly property bool wanted: screen.screenState.quickSearch.overlay.visible
                    onWantedChanged: if (wanted) active = true
                    sourceComponent: QuickSearchOverlay {
                        quickSearch: screen.screenState.quickSearch // qmllint disable unqualified
                        theme: screen.theme // qmllint disable unqualified
                        availableWidth: mainScope.width // qmllint disable unqualified
                    }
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
                    active: false
                    onVisibleChanged: if (visible) active = true
                    sourceComponent: WorkspaceKanbanPlace {
                        objectName: "kanbanPlace"
                        boardState: screen.screenState.board // qmllint disable unqualified
                        theme: screen.theme // qmllint disable unqualified
                        statusColors: workspaceStatusColors // qmllint disable unqualified
                        wide: screen.wide // qmllint disable unqualified
                    }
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
                objectName: "navigationDrawerLoader"
                anchors.fill: parent
                active: false
                readonly property bool wanted: screen.screenState.drawer.open
                onWantedChanged: if (wanted) active = true
                sourceComponent: WorkspaceNavigationDrawer {
                    objectName: "navigationDrawer"
                    drawerState: screen.screenState.drawer // qmllint disable unqualified
                    theme: screen.theme // qmllint disable unqualified
                    onClosedWithFocus: shortcutScope.forceActiveFocus() // qmllint disable unqualified
                }
            }

            // The shortcut guide is made the first time it shows, then kept.
            Loader {
                objectName: "workspaceShortcutsOverlayLoader"
                anchors.fill: parent
                active: false
                readonly property bool wanted: screen.screenState.shortcuts.guide.visible
                onWantedChanged: if (wanted) active = true
                sourceComponent: WorkspaceShortcutsOverlay {
                    theme: screen.theme // qmllint disable unqualified
                    controller: screen.screenState.shortcuts.guide // qmllint disable unqualified
                    sections: screen.screenState.shortcuts.guideSections // qmllint disable unqualified
                    title: screen.screenState.shortcuts.guideTitle // qmllint disable unqualified
                }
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

            // Every menu and dialog of the workspace opens in these two layers.
            WorkspaceMenuLayer {
                anchors.fill: parent
                host: screen.screenState.menus
                theme: screen.theme
                statusColors: workspaceStatusColors
            }

            WorkspaceDialogLayer {
                anchors.fill: parent
                host: screen.screenState.dialogs
                theme: screen.theme
            }

            // The status colour page covers the workspace while it is shown;
            // it is made on each opening, so it starts on DONE.
            Loader {
                objectName: "statusColorSettingsLoader"
                anchors.fill: parent
                active: screen.screenState.statusColorSettings.shown
                visible: active
                sourceComponent: StatusColorSettingsScreen {
                    settings: screen.screenState.statusColorSettings // qmllint disable unqualified
                    theme: screen.theme // qmllint disable unqualified
                }
            }

            // Before the legal page: registering shows the terms over it.
            Loader {
                objectName: "syncAccountLoader"
                anchors.fill: parent
                active: screen.screenState.syncAccount !== null && screen.screenState.syncAccount.shown
                visible: active
                sourceComponent: SyncAccountScreen {
                    account: screen.screenState.syncAccount // qmllint disable unqualified
                    theme: screen.theme // qmllint disable unqualified
                }
            }

            Loader {
                objectName: "legalDocumentsLoader"
                anchors.fill: parent
                active: screen.screenState.legalDocuments.shown
                visible: active
                sourceComponent: LegalDocumentsScreen {
                    legal: screen.screenState.legalDocuments // qmllint disable unqualified
                    theme: screen.theme // qmllint disable unqualified
                }
            }

            // The sync alerts page.
            Loader {
                objectName: "syncConflictsLoader"
                anchors.fill: parent
                active: screen.screenState.syncConflicts.shown
                visible: active
                sourceComponent: SyncConflictsScreen {
                    alertsPage: screen.screenState.syncConflicts // qmllint disable unqualified
                    theme: screen.theme // qmllint disable unqualified
                }
            }

            // Made the first time a data operation runs, then kept.
            Loader {
                objectName: "backupProgressOverlayLoader"
                anchors.fill: parent
                active: false
                readonly property bool wanted: screen.screenState.drawer.dataOperationMessage !== ""
                onWantedChanged: if (wanted) active = true
                sourceComponent: DataOperationProgressOverlay {
                    objectName: "backupProgressOverlay"
                    // Empty until made, so the first showing fades in as the later ones do.
                    property bool made: false
                    message: made ? screen.screenState.drawer.dataOperationMessage : "" // qmllint disable unqualified
                    progress: screen.screenState.drawer.dataOperationProgress // qmllint disable unqualified
                    theme: screen.theme // qmllint disable unqualified
                    Component.onCompleted: made = true
                }
            }
        }
    }
}
