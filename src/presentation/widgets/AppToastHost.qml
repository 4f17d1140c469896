import QtQuick
import Corvane.App

// Wraps the application's content and shows the one toast above it,
// 16 px from the sides and the bottom. The toast never takes clicks.
Item {
    id: host
    required property AppThemeState theme
    property AppToastController toasts: null
    property real bottomInset: 0
    default property alias content: contentArea.data
    property int shownId: -1
    property Item front: cardA

    Item {
        id: contentArea
        anchors.fill: parent
    }

    Item {
        id: layer
        objectName: "appToastLayer"
        enabled: false
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 16 + host.bottomInset

        Item {
            objectName: "appToastEmpty"
            visible: !host.toasts || !host.toasts.hasToast
            width: 0
            height: 0
        }
        ToastSlot { id: cardA; theme: host.theme }
        ToastSlot { id: cardB; theme: host.theme }
    }

    component ToastSlot: AppToastCard {
        id: slot
        property bool shown: false
        property real slide: shown ? 0 : height * 0.08
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - height + slide
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: 220; easing.type: slot.shown ? Easing.OutCubic : Easing.InCubic }
        }
        Behavior on slide {
            NumberAnimation { duration: 220; easing.type: slot.shown ? Easing.OutCubic : Easing.InCubic }
        }
    }

    function sync() {
        if (!toasts)
            return
        if (!toasts.hasToast) {
            front.shown = false
            shownId = -1
            return
        }
        if (toasts.entryId === shownId)
            return
        // A new entry always switches cards, even for the same text.
        front.shown = false
        front = front === cardA ? cardB : cardA
        front.message = toasts.message
        front.tone = toasts.tone
        front.shown = true
        shownId = toasts.entryId
    }

    Connections {
        target: host.toasts
        function onChanged() { host.sync() }
    }
    Component.onCompleted: sync()
    Component.onDestruction: if (toasts) toasts.clear(false)
}
