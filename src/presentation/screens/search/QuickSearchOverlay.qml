import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The find-in-workspace bar: a floating panel at the top right with a status
// row (the badge, the Escape hint, the match counter) and a control row (the
// query field with its modes, previous, next and close). Empty while quick
// search is hidden.
Item {
    id: overlay
    required property WorkspaceQuickSearchState quickSearch
    required property AppThemeState theme
    // The width of the view it floats over: the panel and its field follow it.
    required property real availableWidth
    readonly property QuickSearchOverlayState overlayState: quickSearch.overlay
    readonly property var colors: overlayState.colors

    visible: overlayState.visible
    width: visible ? panel.width : 0
    height: visible ? panel.height : 0

    Connections {
        target: overlay.quickSearch
        function onFocusRequested() {
            input.forceActiveFocus()
            selectAfterFrame.restart()
        }
    }
    Timer {
        id: selectAfterFrame
        interval: 0
        onTriggered: {
            if (!overlay.visible)
                return
            input.forceActiveFocus()
            input.select(0, input.text.length)
        }
    }

    AppSurface {
        anchors.fill: panel
        radius: 18
        useGradient: true
        gradientStart: overlay.colors.panelGradientStart
        gradientEnd: overlay.colors.panelGradientEnd
        hasBorder: true
        borderWidth: 1.35
        borderColor: overlay.colors.panelBorder
        shadowColor: overlay.colors.shadow1
        shadowBlur: 28
        shadowOffsetY: 14
    }

    Item {
        id: panel
        objectName: "workspaceQuickSearchOverlay"
        readonly property real maxWidth: overlay.overlayState.panelMaxWidth(overlay.availableWidth)
        width: Math.min(maxWidth, Math.max(statusRow.implicitWidth, controlRow.implicitWidth) + 24)
        height: statusRow.height + controlRow.height + 10 + 24

        Flow {
            id: statusRow
            x: 12
            y: 12
            width: panel.width - 24
            spacing: 8

            Rectangle {
                objectName: "workspaceQuickSearchBadge"
                width: badgeRow.implicitWidth + 22
                height: badgeRow.implicitHeight + 12
                radius: height / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: overlay.colors.gradientStart }
                    GradientStop { position: 1; color: overlay.colors.gradientEnd }
                }
                Row {
                    id: badgeRow
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 7
                    SearchGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 15
                        height: 15
                        kind: "search"
                        color: overlay.colors.badgeForeground
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: overlay.overlayState.badgeText
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.ExtraBold
                        font.letterSpacing: -0.12
                        color: overlay.colors.badgeForeground
                    }
                }
            }
            Rectangle {
                objectName: "workspaceQuickSearchEscapeHint"
                width: hintText.implicitWidth + 20
                height: hintText.implicitHeight + 12
                radius: height / 2
                color: overlay.colors.hintFill
                border.width: 1
                border.color: overlay.colors.hintBorder
                Text {
                    id: hintText
                    anchors.centerIn: parent
                    text: overlay.overlayState.escapeHint
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: overlay.colors.hintText
                }
            }
            Rectangle {
                objectName: "workspaceQuickSearchCounterBox"
                readonly property bool error: overlay.overlayState.counterIsError
                width: Math.min(counter.implicitWidth, 190) + 24
                height: counter.implicitHeight + 16
                radius: 12
                color: error ? overlay.colors.errorFill : overlay.colors.counterFill
                border.width: 1
                border.color: error ? overlay.colors.errorBorder : overlay.colors.counterBorder
                Text {
                    id: counter
                    objectName: "workspaceQuickSearchCounter"
                    x: 12
                    width: Math.min(implicitWidth, 190)
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: overlay.overlayState.counterText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    font.letterSpacing: -0.08
                    color: parent.error ? overlay.colors.errorText : overlay.colors.counterText
                }
            }
        }

        Flow {
            id: controlRow
            x: 12
            y: statusRow.y + statusRow.height + 10
            width: panel.width - 24
            spacing: 8

            Item {
                id: fieldBox
                width: overlay.overlayState.fieldWidth(overlay.availableWidth)
                height: 44
                AppSurface {
                    anchors.fill: parent
                    radius: 12
                    color: overlay.colors.fieldFill
                    hasBorder: true
                    borderWidth: 1
                    borderColor: input.activeFocus ? overlay.colors.gradientStart : overlay.theme.outline
                }
                SearchGlyph {
                    id: fieldIcon
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    kind: "search"
                    color: overlay.colors.fieldIcon
                }
                TextField {
                    id: input
                    objectName: "workspaceQuickSearchField"
                    anchors.left: fieldIcon.right
                    anchors.leftMargin: 8
                    anchors.right: modes.left
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 0
                    rightPadding: 8
                    topPadding: 8
                    bottomPadding: 8
                    text: overlay.overlayState.query
                    placeholderText: overlay.overlayState.hint
                    placeholderTextColor: overlay.theme.onSurfaceVariant
                    color: overlay.theme.onSurface
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    font.letterSpacing: -0.08
                    selectByMouse: true
                    background: null
                    onTextEdited: overlay.overlayState.setQueryText(text)
                    Keys.onPressed: event => {
                        event.accepted = overlay.overlayState.offerWorkspaceChord(event.key, event.modifiers)
                            || overlay.overlayState.handleKey(event.key, event.modifiers, event.isAutoRepeat)
                    }
                }
                SearchModeButtons {
                    id: modes
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    theme: overlay.theme
                    alwaysShowClear: true
                    hasQuery: overlay.overlayState.hasQuery
                    caseSensitive: overlay.overlayState.caseSensitive
                    wholeWord: overlay.overlayState.wholeWord
                    regex: overlay.overlayState.regex
                    clearTooltip: overlay.overlayState.clearTooltip
                    caseSensitiveTooltip: overlay.overlayState.caseSensitiveTooltip
                    wholeWordTooltip: overlay.overlayState.wholeWordTooltip
                    regexTooltip: overlay.overlayState.regexTooltip
                    onClearRequested: overlay.overlayState.clearQuery()
                    onCaseSensitiveToggled: overlay.overlayState.toggleCaseSensitive()
                    onWholeWordToggled: overlay.overlayState.toggleWholeWord()
                    onRegexToggled: overlay.overlayState.toggleRegex()
                }
            }
            SearchToolbarButton {
                objectName: "workspaceQuickSearchPrevious"
                theme: overlay.theme
                tooltip: overlay.overlayState.previousTooltip
                glyph: "arrowUp"
                enabled: overlay.overlayState.canStep
                backgroundColor: overlay.colors.toolbarFill
                borderColor: overlay.colors.toolbarBorder
                foregroundColor: overlay.colors.toolbarForeground
                implicitHeight: 44
                implicitWidth: 44
                onActivated: overlay.overlayState.previousMatch()
            }
            SearchToolbarButton {
                objectName: "workspaceQuickSearchNext"
                theme: overlay.theme
                tooltip: overlay.overlayState.nextTooltip
                glyph: "arrowDown"
                enabled: overlay.overlayState.canStep
                backgroundColor: overlay.colors.toolbarFill
                borderColor: overlay.colors.toolbarBorder
                foregroundColor: overlay.colors.toolbarForeground
                implicitHeight: 44
                implicitWidth: 44
                onActivated: overlay.overlayState.nextMatch()
            }
            SearchToolbarButton {
                objectName: "workspaceQuickSearchClose"
                theme: overlay.theme
                tooltip: overlay.overlayState.closeTooltip
                glyph: "close"
                glyphSize: 20
                backgroundColor: overlay.colors.toolbarFill
                borderColor: overlay.colors.toolbarBorder
                foregroundColor: overlay.colors.toolbarForeground
                implicitHeight: 44
                implicitWidth: 44
                onActivated: overlay.overlayState.close()
            }
        }
    }
}
