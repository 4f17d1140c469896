import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The composer: a panel with the toolbar (tags, copy, snippets, expand,
// minimise; the whole row is the handle that resizes the composer), the
// text editor and the status row (saved state, updated, version, save
// version, import spinner, attach files, attach photos), inside an outline
// that lights up while a file drag hovers over it.
Item {
    id: root
    required property WorkspacePaneState paneState
    required property WorkspaceShortcutRouter shortcuts
    required property AppThemeState theme
    // The height the pane's body offers.
    required property real availableHeight
    readonly property ComposerPanelState composer: paneState.composer

    implicitHeight: Math.min(Math.max(0, availableHeight), panel.implicitHeight + 12)

    Binding {
        target: root.composer
        property: "availableHeight"
        value: root.availableHeight
    }
    Component.onCompleted: root.composer.attachItems(panel, body, statusRow)
    onHeightChanged: root.composer.scheduleMeasurement()

    Connections {
        target: root.paneState
        function onComposerFocusRequested() { editor.forceActiveFocus() }
    }
    Connections {
        target: root.composer
        function onEditActionChosen(action) { editor.runEditAction(action) }
    }

    Rectangle {
        objectName: "composerDropSurface"
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: 12
        radius: 14
        color: "transparent"
        border.width: 1.5
        border.color: root.composer.dropHovered ? root.theme.primary : "transparent"
        Behavior on border.color { ColorAnimation { duration: 160 } }
        z: 1
    }

    Panel {
        id: panel
        objectName: "composerPanelRoot"
        x: 12
        width: parent.width - 24
        height: parent.height - 12
        theme: root.theme
        insets: 10
        implicitHeight: column.implicitHeight + 20
        onHeightChanged: root.composer.scheduleMeasurement()

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 0

            RowLayout {
                id: toolbar
                objectName: "composerResizeHandle"
                Layout.fillWidth: true
                Layout.preferredHeight: 34
                spacing: 8

                HoverHandler { cursorShape: Qt.SizeVerCursor }
                TapHandler {
                    objectName: "composerToolbarTap"
                    onTapped: root.composer.toolbarTapped()
                }
                DragHandler {
                    id: resizeDrag
                    objectName: "composerResizeDrag"
                    target: null
                    xAxis.enabled: false
                    onActiveChanged: {
                        if (active)
                            root.composer.beginResize(centroid.scenePressPosition.y)
                        else
                            root.composer.endResize()
                    }
                    onCentroidChanged: {
                        if (active)
                            root.composer.updateResize(centroid.scenePosition.y)
                    }
                }

                ComposerCountedButton {
                    objectName: "composerTagsButton"
                    theme: root.theme
                    glyph: "#"
                    tooltip: "Tags"
                    count: root.composer.tagCount
                    badgeKey: "composerTagCountBadge"
                    onActivated: root.paneState.commands.openTagEditor()
                }
                DialogCardCopyButton {
                    objectName: "composerCopyButton"
                    theme: root.theme
                    dialogId: "composer"
                    onCopyRequested: root.paneState.cardServices.copyComposer()
                    onMenuRequested: (anchor) => root.paneState.cardServices.openComposerTargetMenu(anchor)
                }
                ComposerCountedButton {
                    objectName: "composerSnippetsButton"
                    theme: root.theme
                    glyph: "\u2261"
                    tooltip: "Snippets"
                    accent: true
                    onActivated: root.paneState.commands.showSnippetLibrary()
                }
                Item { Layout.fillWidth: true }
                ComposerCountedButton {
                    objectName: "composerExpandButton"
                    theme: root.theme
                    glyph: root.composer.expanded ? "\u2921" : "\u2922"
                    tooltip: root.composer.expandTooltip
                    onActivated: root.composer.toggleExpanded()
                }
                ComposerCountedButton {
                    objectName: "composerMinimizeButton"
                    theme: root.theme
                    glyph: root.composer.minimized ? "\u25A1" : "\u2581"
                    tooltip: root.composer.minimizeTooltip
                    onActivated: root.composer.toggleMinimized()
                }
            }

            ColumnLayout {
                id: body
                objectName: "composerBody"
                visible: !root.composer.minimized
                Layout.fillWidth: true
                Layout.fillHeight: root.composer.expanded || root.composer.fixedBodyHeight >= 0
                Layout.preferredHeight: root.composer.fixedBodyHeight >= 0 ? root.composer.fixedBodyHeight
                                                                           : implicitHeight
                spacing: 0
                onHeightChanged: root.composer.scheduleMeasurement()

                Item { Layout.preferredHeight: 8 }

                // The text shows whole lines only: its viewport is a whole
                // number of lines tall, scrolls by whole lines, and keeps the
                // caret's line in view at every size.
                Item {
                    id: textSlot
                    Layout.fillWidth: true
                    Layout.fillHeight: root.composer.expanded || root.composer.fixedBodyHeight >= 0
                    Layout.preferredHeight: flick.naturalHeight
                    Layout.minimumHeight: 0
                    onHeightChanged: flick.followCaret()
                    onWidthChanged: flick.followCaret()

                    Flickable {
                        id: flick
                        objectName: "composerViewport"
                        // The laid-out line pitch (the font's own metrics round it
                        // differently): the text's height over its lines.
                        readonly property real lineHeight: editor.lineCount > 0 && editor.contentHeight > 0
                                                           ? editor.contentHeight / editor.lineCount
                                                           : Math.max(1, Math.ceil(fontMetrics.height))
                        function wholeLines(height) {
                            return Math.max(1, Math.floor(height / flick.lineHeight)) * flick.lineHeight
                        }
                        // At least 8 lines, 140 px up to the default body height.
                        readonly property real naturalHeight: wholeLines(Math.min(
                            Math.max(editor.contentHeight, 8 * lineHeight, 140),
                            Math.max(140, root.composer.defaultBodyHeight)))
                        readonly property int textLines: Math.max(1, editor.lineCount)
                        readonly property int visibleLines: Math.max(1, Math.round(height / lineHeight))
                        width: parent.width
                        height: wholeLines(textSlot.height)
                        clip: true
                        // The text is drawn into a texture of the viewport's size by a
                        // renderer of its own. The window's renderer keeps every batch
                        // buffer it ever made at the largest size that batch held, and
                        // hands batches round on each rebuild: a long prompt's glyph
                        // batch would otherwise leave its size behind in batch after
                        // batch, and the memory of an OpenGL window grew for hours.
                        // Qt's software renderer has no such buffers, and its layers
                        // do not follow the text: it draws the text directly.
                        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                                       && GraphicsInfo.api !== GraphicsInfo.Unknown
                        boundsBehavior: Flickable.StopAtBounds
                        flickableDirection: Flickable.VerticalFlick
                        ScrollBar.vertical: ScrollBar {}
                        // At once, and again once the layout has settled.
                        function followCaret() {
                            flick.keepCaretInView()
                            caretTimer.restart()
                        }
                        onHeightChanged: followCaret()
                        onContentHeightChanged: followCaret()
                        // A scroll by wheel or drag comes to rest on a line boundary.
                        onMovementEnded: showFromLine(Math.round(contentY / lineHeight))

                        // Scrolls the least that shows the caret's line, keeping whole lines.
                        function keepCaretInView() {
                            const line = flick.lineHeight
                            const caret = editor.cursorRectangle
                            if (caret.y < flick.contentY)
                                flick.contentY = Math.max(0, Math.floor(caret.y / line + 0.01)) * line
                            else if (caret.y + caret.height > flick.contentY + flick.height)
                                flick.contentY = Math.ceil((caret.y + caret.height - flick.height) / line - 0.01) * line
                        }
                        function showFromLine(first) {
                            const last = Math.max(0, flick.textLines - flick.visibleLines)
                            flick.contentY = Math.max(0, Math.min(first, last)) * flick.lineHeight
                        }

                        FontMetrics {
                            id: fontMetrics
                            font: editor.font
                        }
                        // After the layout settles (a resize rewraps the text).
                        Timer {
                            id: caretTimer
                            interval: 0
                            onTriggered: flick.keepCaretInView()
                        }

                        TextArea.flickable: ComposerTextEditor {
                            id: editor
                            objectName: "composerInput"
                            controller: root.paneState.composerController
                            shortcutRouter: root.shortcuts
                            viewController: root.paneState.composerViewController
                            placeholderText: root.composer.hintText
                            placeholderTextColor: root.theme.onSurfaceVariant
                            color: root.theme.onSurface
                            font: AppFonts.composer(14)
                            // Lines start at multiples of the line height.
                            leftPadding: 4
                            rightPadding: 4
                            topPadding: 0
                            bottomPadding: 0
                            onActiveFocusChanged: root.paneState.setComposerHasFocus(activeFocus)
                            onCursorRectangleChanged: flick.followCaret()
                            onEdited: (text) => root.composer.textEdited(text)
                            onUndoRequested: root.composer.undo()
                            onRedoRequested: root.composer.redo()
                            onEditMenuRequested: (point) => root.composer.showEditMenu(point, editor.selectedText !== "",
                                                                                       editor.canPaste)
                            // The range's line and 20 px around it, on a line boundary.
                            onRevealRequested: (box) => {
                                const top = box.y - 20
                                const bottom = box.y + box.height + 20
                                if (top < flick.contentY)
                                    flick.showFromLine(Math.floor(Math.max(0, top) / flick.lineHeight))
                                else if (bottom > flick.contentY + flick.height)
                                    flick.showFromLine(Math.ceil((bottom - flick.height) / flick.lineHeight))
                            }
                        }
                    }
                }

                Item { Layout.preferredHeight: 10 }

                RowLayout {
                    id: statusRow
                    objectName: "composerStatusRow"
                    Layout.fillWidth: true
                    spacing: 6
                    onHeightChanged: root.composer.scheduleMeasurement()

                    MetaBadge {
                        objectName: "composerAutosaveStatusBadge"
                        theme: root.theme
                        label: "Saved"
                        textColor: root.composer.autosavePending ? root.theme.onSurfaceVariant
                                                                 : root.composer.savedColor
                    }
                    MetaBadge {
                        objectName: "composerUpdatedBadge"
                        theme: root.theme
                        label: root.composer.updatedLabel
                    }
                    MetaBadge {
                        objectName: "composerVersionBadge"
                        theme: root.theme
                        label: root.composer.versionLabel
                    }
                    Button {
                        objectName: "composerSaveVersionButton"
                        text: "v+"
                        flat: true
                        font.pixelSize: 12
                        padding: 4
                        ToolTip.visible: hovered
                        ToolTip.text: "Save version"
                        onClicked: root.composer.saveVersion()
                    }
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        objectName: "composerAttachmentLoadingSpinner"
                        visible: root.composer.importing
                        running: visible
                        Layout.preferredWidth: 14
                        Layout.preferredHeight: 14
                        padding: 0
                    }
                    ComposerCountedButton {
                        objectName: "composerAttachButton"
                        theme: root.theme
                        glyphKind: "paperclip"
                        tooltip: "Attach"
                        count: root.composer.fileCount
                        badgeKey: "composerAttachCountBadge"
                        onActivated: root.composer.pickFiles()
                    }
                    ComposerCountedButton {
                        objectName: "composerPhotosButton"
                        theme: root.theme
                        glyphKind: "image"
                        tooltip: "Photos"
                        count: root.composer.photoCount
                        badgeKey: "composerPhotoCountBadge"
                        onActivated: root.composer.pickPhoto()
                    }
                }
            }
        }
    }
}
