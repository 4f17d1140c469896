import QtQuick
import Corvane.App

// The clear button and the three search modes (case, whole word, regular
// expression) of a search field; the sidebar's search and quick search
// hand in their own flags and take the presses.
Row {
    id: buttons
    required property AppThemeState theme
    required property bool hasQuery
    required property bool caseSensitive
    required property bool wholeWord
    required property bool regex
    property bool compact: false
    property bool alwaysShowClear: false
    required property string clearTooltip
    required property string caseSensitiveTooltip
    required property string wholeWordTooltip
    required property string regexTooltip
    signal clearRequested()
    signal caseSensitiveToggled()
    signal wholeWordToggled()
    signal regexToggled()

    rightPadding: compact ? 2 : 4
    spacing: 0

    SearchToolbarButton {
        objectName: "searchModeClear"
        visible: buttons.alwaysShowClear || buttons.hasQuery
        anchors.verticalCenter: parent.verticalCenter
        theme: buttons.theme
        compact: buttons.compact
        tooltip: buttons.clearTooltip
        glyph: "close"
        enabled: buttons.hasQuery
        onActivated: buttons.clearRequested()
    }
    SearchToolbarButton {
        objectName: "searchModeCaseSensitive"
        anchors.verticalCenter: parent.verticalCenter
        theme: buttons.theme
        compact: buttons.compact
        tooltip: buttons.caseSensitiveTooltip
        label: "Cc"
        selected: buttons.caseSensitive
        onActivated: buttons.caseSensitiveToggled()
    }
    SearchToolbarButton {
        objectName: "searchModeWholeWord"
        anchors.verticalCenter: parent.verticalCenter
        theme: buttons.theme
        compact: buttons.compact
        tooltip: buttons.wholeWordTooltip
        label: "W"
        selected: buttons.wholeWord
        enabled: !buttons.regex
        onActivated: buttons.wholeWordToggled()
    }
    SearchToolbarButton {
        objectName: "searchModeRegex"
        anchors.verticalCenter: parent.verticalCenter
        theme: buttons.theme
        compact: buttons.compact
        tooltip: buttons.regexTooltip
        label: ".*"
        selected: buttons.regex
        onActivated: buttons.regexToggled()
    }
}
