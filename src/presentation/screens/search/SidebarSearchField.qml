pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The sidebar's search field in its two forms: framed by a shell with small
// controls in the wide layout, a standard outlined field in the narrow one.
// At its end the tag search (blank query) or the clear button and the three
// modes; Escape clears a query; focused, a coloured glow surrounds it.
Item {
    id: field
    required property SidebarSearchState searchState
    required property AppThemeState theme
    // The narrow layout's outlined form.
    required property bool narrow
    readonly property bool focused: input.activeFocus
    readonly property bool hovered: !narrow && hover.hovered
    // The shell's looks follow the theme's palette, so a theme chosen while
    // the field shows re-colours it too.
    readonly property var look: searchState.shellLooks[focused ? 2 : (hovered ? 1 : 0)]

    implicitHeight: narrow ? 48 : 38

    // The results beside the field build the rows in view for the frame
    // that shows a delivery, and the rest after it: they follow the frames
    // of the window the field is shown in.
    readonly property var shownIn: Window.window
    onShownInChanged: field.searchState.window.followFrames(field.shownIn)
    Component.onCompleted: field.searchState.window.followFrames(field.shownIn)

    Connections {
        target: field.searchState
        function onFocusRequested() {
            input.forceActiveFocus()
            selectAfterFrame.restart()
        }
    }
    // After the frame: focus again and select the whole query, so typing replaces it.
    Timer {
        id: selectAfterFrame
        interval: 0
        onTriggered: {
            if (!field.visible)
                return
            input.forceActiveFocus()
            input.select(0, input.text.length)
        }
    }

    // The glow: two soft shadows around the field while it has the focus.
    Item {
        objectName: "workspaceSidebarSearchAttentionGlow"
        anchors.fill: parent
        readonly property bool active: field.focused
        Repeater {
            model: field.focused ? field.searchState.glowShadows : []
            delegate: AppSurface {
                required property var modelData
                anchors.fill: parent
                radius: 12
                color: "transparent"
                shadowColor: modelData.color
                shadowBlur: modelData.blurRadius
                shadowOffsetY: modelData.offset.y
            }
        }
    }

    // The wide form's shell.
    AppSurface {
        id: shell
        objectName: "workspaceSidebarSearchOutlineShell"
        visible: !field.narrow
        anchors.fill: parent
        radius: 12
        color: field.look.fill
        hasBorder: true
        borderWidth: 1
        borderColor: field.look.border
        shadowColor: field.look.shadows.length > 0 ? field.look.shadows[0].color : "transparent"
        shadowBlur: field.look.shadows.length > 0 ? field.look.shadows[0].blurRadius : 0
        shadowOffsetY: field.look.shadows.length > 0 ? field.look.shadows[0].offset.y : 0
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on borderColor { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
        HoverHandler {
            id: hover
            cursorShape: Qt.IBeamCursor
        }
    }
    // The narrow form's outline.
    Rectangle {
        visible: field.narrow
        anchors.fill: parent
        radius: 8
        color: field.theme.surface
        border.width: field.focused ? 2 : 1
        border.color: field.focused ? field.theme.primary : field.theme.outline
    }

    SearchGlyph {
        id: prefix
        x: field.narrow ? 12 : 8
        anchors.verticalCenter: parent.verticalCenter
        width: field.narrow ? 18 : 15
        height: width
        kind: "search"
        color: field.theme.onSurfaceVariant
    }

    TextField {
        id: input
        objectName: "workspaceSidebarSearchField"
        anchors.left: prefix.right
        anchors.leftMargin: field.narrow ? 10 : 7
        anchors.right: trailing.left
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height
        leftPadding: 0
        rightPadding: 8
        topPadding: 6
        bottomPadding: 6
        verticalAlignment: TextInput.AlignVCenter
        text: field.searchState.query
        placeholderText: field.searchState.hint
        placeholderTextColor: field.theme.onSurfaceVariant
        color: field.theme.onSurface
        font.pixelSize: field.narrow ? 14 : 12
        font.weight: field.narrow ? Font.Normal : Font.DemiBold
        selectByMouse: true
        background: null
        onTextEdited: field.searchState.setQueryText(text)
        // Control+K and Control+U are the workspace's, not line deletions.
        Keys.onPressed: event => { if (field.searchState.offerWorkspaceChord(event.key, event.modifiers)) event.accepted = true }
        // Key repeats too; a blank query leaves Escape to the workspace.
        Keys.onEscapePressed: event => { event.accepted = field.searchState.clearOnEscape() }
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: field.searchState.hasQuery ? modes.implicitWidth : tagButton.implicitWidth + (field.narrow ? 6 : 2)
        height: parent.height

        SearchModeButtons {
            id: modes
            visible: field.searchState.hasQuery
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            theme: field.theme
            compact: !field.narrow
            hasQuery: field.searchState.hasQuery
            caseSensitive: field.searchState.caseSensitive
            wholeWord: field.searchState.wholeWord
            regex: field.searchState.regex
            clearTooltip: field.searchState.clearTooltip
            caseSensitiveTooltip: field.searchState.caseSensitiveTooltip
            wholeWordTooltip: field.searchState.wholeWordTooltip
            regexTooltip: field.searchState.regexTooltip
            onClearRequested: field.searchState.clearQuery()
            onCaseSensitiveToggled: field.searchState.toggleCaseSensitive()
            onWholeWordToggled: field.searchState.toggleWholeWord()
            onRegexToggled: field.searchState.toggleRegex()
        }
        SearchToolbarButton {
            id: tagButton
            objectName: "workspaceSidebarTagSearchButton"
            visible: !field.searchState.hasQuery
            anchors.right: parent.right
            anchors.rightMargin: field.narrow ? 6 : 2
            anchors.verticalCenter: parent.verticalCenter
            theme: field.theme
            compact: !field.narrow
            glyph: "tag"
            glyphSize: field.narrow ? 18 : 16
            foregroundColor: field.theme.onSurfaceVariant
            tooltip: field.searchState.tagSearchTooltip
            onActivated: field.searchState.openTagSearch()
        }
    }
}
