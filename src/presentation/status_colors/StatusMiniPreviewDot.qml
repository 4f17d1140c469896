import QtQuick

// A filled dot of the status's accent.
Rectangle {
    required property color accent
    required property real diameter
    width: diameter
    height: diameter
    radius: diameter / 2
    color: accent
}
