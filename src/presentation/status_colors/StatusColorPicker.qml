import QtQuick
import Corvane.App

// The colour picker: the saturation/value square above the hue bar. Every
// intermediate colour is reported as it changes; an interaction's end once.
Column {
    id: picker
    required property hsvColor hsv
    signal colorChanging(hsvColor color)
    signal colorChangeEnded()

    spacing: 14

    StatusColorSpectrum {
        objectName: "status-color-spectrum"
        width: picker.width
        height: picker.width
        hsv: picker.hsv
        onColorChanging: color => picker.colorChanging(color)
        onColorChangeEnded: picker.colorChangeEnded()
    }
    StatusHueSlider {
        objectName: "status-color-hue-slider"
        width: picker.width
        hsv: picker.hsv
        onColorChanging: color => picker.colorChanging(color)
        onColorChangeEnded: picker.colorChangeEnded()
    }
}
