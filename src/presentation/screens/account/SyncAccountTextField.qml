import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One filled single-line field of the account forms: the label above, the
// glyph before the text, the error under it. Enter (or keypad Enter) submits
// only without Alt and without Shift; with either it does nothing.
Column {
    id: field
    required property AppThemeState theme
    required property string label
    required property string text
    property string glyph: ""
    property string errorText: ""
    property bool masked: false
    property bool digitsOnly: false
    property int maximumLength: 32767
    readonly property alias input: input

    signal edited(string text)
    signal submitted()

    spacing: 4

    Text {
        text: field.label
        textFormat: Text.PlainText
        color: field.theme.onSurfaceVariant
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    TextField {
        id: input
        objectName: field.objectName + "Input"
        width: field.width
        height: 48
        text: field.text
        leftPadding: field.glyph.length > 0 ? 40 : 14
        echoMode: field.masked ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        maximumLength: field.digitsOnly ? 6 : field.maximumLength
        inputMethodHints: field.digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone
        validator: field.digitsOnly ? digits : null
        color: field.theme.onSurface
        selectByMouse: true
        font.pixelSize: 15
        background: Rectangle {
            radius: 18
            color: field.theme.surfaceContainerLow
            border.width: input.activeFocus ? 2 : 1
            border.color: field.errorText.length > 0 ? field.theme.error
                        : input.activeFocus ? field.theme.primary : field.theme.outline
        }
        onTextEdited: field.edited(text)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                if (!(event.modifiers & (Qt.AltModifier | Qt.ShiftModifier))) {
                    field.submitted()
                }
            }
        }

        Text {
            visible: field.glyph.length > 0
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            text: field.glyph
            textFormat: Text.PlainText
            color: field.theme.onSurfaceVariant
            font.pixelSize: 15
        }
        RegularExpressionValidator {
            id: digits
            regularExpression: /[0-9]{0,6}/
        }
    }
    Text {
        objectName: field.objectName + "Error"
        visible: field.errorText.length > 0
        width: field.width
        text: field.errorText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: field.theme.error
        font.pixelSize: 12
    }
}
