import QtQuick
import Corvane.App

// The hint under the notes of a task without prompts, centred.
Item {
    id: hint
    required property AppThemeState theme
    required property string text

    objectName: "dialogTimelineHint"
    implicitHeight: label.height + DialogCardLayout.hintPaddingTop
    height: implicitHeight

    DialogCardText {
        id: label
        x: DialogCardLayout.hintPaddingH
        y: DialogCardLayout.hintPaddingTop
        width: Math.max(hint.width - 2 * DialogCardLayout.hintPaddingH, 1)
        height: implicitHeight
        theme: hint.theme
        role: DialogCardText.Hint
        centred: true
        text: hint.text
        selectable: false
    }
}
