import QtQuick
import Corvane.App

// One fact line: a small muted bold label ("Status:") and the value in bold;
// a line without a label is plain text.
Text {
    id: row
    required property AppThemeState theme
    required property syncAccountFactLine modelData

    textFormat: Text.StyledText
    wrapMode: Text.WrapAnywhere
    color: theme.onSurface
    font.pixelSize: 13
    text: modelData.label.length > 0
          ? "<font color=\"" + theme.onSurfaceVariant + "\"><small><b>" + escaped(modelData.label)
            + "</b></small></font> <b>" + escaped(modelData.value) + "</b>"
          : escaped(modelData.value)

    function escaped(value: string): string {
        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
