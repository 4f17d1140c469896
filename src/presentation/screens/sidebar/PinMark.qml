import QtQuick

// A push pin, 14 px: a round head over a short needle.
Item {
    id: pin
    property color color: "black"
    implicitWidth: 14
    implicitHeight: 14
    width: 14
    height: 14

    Rectangle {
        x: 3
        y: 1
        width: 8
        height: 7
        radius: 3
        color: pin.color
    }
    Rectangle {
        x: 2
        y: 7
        width: 10
        height: 2
        radius: 1
        color: pin.color
    }
    Rectangle {
        x: 6.25
        y: 9
        width: 1.5
        height: 5
        radius: 0.75
        color: pin.color
    }
}
