pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// The editor: a chip per status to choose which one to edit, then the picker
// and the inspector, side by side on a wide workbench and stacked otherwise.
AppSurface {
    id: workbench
    objectName: "statusColorWorkbench"
    required property StatusColorSettingsState settings
    required property AppThemeState theme

    readonly property bool besideInspector: settings.pickerBesideInspector(width)

    implicitHeight: content.implicitHeight + 40
    radius: 22
    color: theme.panelSurface(theme.surface)
    hasBorder: true
    borderColor: settings.workbenchBorder(theme.tokens.workbenchBorder, settings.selectedVisual.accent)
    borderWidth: 1
    shadowColor: Qt.rgba(theme.shadow.r, theme.shadow.g, theme.shadow.b, theme.dark ? 0.28 : 0.06)
    shadowBlur: 18
    shadowOffsetY: 6

    Column {
        id: content
        x: 20
        y: 20
        width: workbench.width - 40
        spacing: 14

        Column {
            width: content.width
            spacing: 2
            Text {
                text: "Editor"
                color: workbench.theme.onSurface
                font.pixelSize: 17
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                text: "Select a status, then tune its color with the picker."
                color: workbench.theme.onSurfaceVariant
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }

        Flow {
            width: content.width
            spacing: 8
            Repeater {
                model: workbench.settings.choices
                StatusSelectionChip {
                    required property string status
                    objectName: "status-color-chip-" + status
                    theme: workbench.theme
                    onTapped: workbench.settings.selectStatus(status)
                }
            }
        }

        Item {
            id: editing
            objectName: "statusColorEditingArea"
            width: content.width
            readonly property real pickerWidth: workbench.settings.pickerWidth(width)
            height: workbench.besideInspector ? Math.max(picker.height, inspector.implicitHeight)
                                              : picker.height + 18 + inspector.implicitHeight

            StatusColorPicker {
                id: picker
                objectName: "statusColorPicker"
                width: editing.pickerWidth
                hsv: workbench.settings.selectedHsv
                onColorChanging: color => workbench.settings.previewColor(color)
                onColorChangeEnded: workbench.settings.endInteraction()
            }
            StatusColorInspector {
                id: inspector
                x: workbench.besideInspector ? editing.pickerWidth + 18 : 0
                y: workbench.besideInspector ? 0 : picker.height + 18
                width: workbench.besideInspector ? editing.width - editing.pickerWidth - 18 : editing.width
                height: workbench.besideInspector ? editing.height : implicitHeight
                settings: workbench.settings
                theme: workbench.theme
            }
        }
    }
}
