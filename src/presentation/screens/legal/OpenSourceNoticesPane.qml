pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The open-source notices: a progress indicator while they load, the error
// or the empty text centred, else the "Licenses" heading over the package
// list (320 px) and the selected package's licences beside it. The notices
// load the first time the pane shows.
Item {
    id: pane
    required property OpenSourceNoticesState notices
    required property AppThemeState theme

    onVisibleChanged: if (visible) notices.ensureLoaded()
    Component.onCompleted: if (visible) notices.ensureLoaded()

    BusyIndicator {
        objectName: "openSourceNoticesLoading"
        anchors.centerIn: parent
        running: visible
        visible: pane.notices.status === OpenSourceNoticesState.Loading
                 || pane.notices.status === OpenSourceNoticesState.Idle
    }

    Text {
        objectName: pane.notices.status === OpenSourceNoticesState.Failed ? "openSourceNoticesError"
                                                                           : "openSourceNoticesEmpty"
        anchors.centerIn: parent
        width: Math.min(560, parent.width - 48)
        visible: pane.notices.status === OpenSourceNoticesState.Failed
                 || pane.notices.status === OpenSourceNoticesState.Empty
        text: pane.notices.status === OpenSourceNoticesState.Failed ? pane.notices.errorMessage
                                                                     : pane.notices.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 14
        color: pane.theme.onSurfaceVariant
    }

    Item {
        id: content
        anchors.fill: parent
        visible: pane.notices.status === OpenSourceNoticesState.Ready

        Text {
            id: heading
            objectName: "openSourceNoticesHeading"
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 36
            text: pane.notices.heading
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 15
            font.weight: Font.Bold
            color: pane.theme.onSurface
        }

        ListView {
            id: packageList
            objectName: "openSourcePackageList"
            anchors { left: parent.left; top: heading.bottom; bottom: parent.bottom }
            width: 320
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: content.visible ? pane.notices.packages : null
            ScrollBar.vertical: ScrollBar {}
            // The header row lies in the list's content above its first
            // package, so it scrolls with the packages. It is not the list's
            // header: this Qt makes a header in a context of its own, which
            // a component bound to this file refuses.
            topMargin: listHeader.height
            // The row's height is known after its first layout, maybe after
            // the packages came: a list showing its top shows the row whole.
            onTopMarginChanged: if (!moving && contentY <= originY) positionViewAtBeginning()
            OpenSourceNoticesListHeader {
                id: listHeader
                parent: packageList.contentItem
                y: -height
                width: packageList.width
                notices: pane.notices
                theme: pane.theme
            }
            delegate: OpenSourcePackageRow {
                width: ListView.view.width
                theme: pane.theme
                onActivated: row => pane.notices.selectPackage(row)
            }
        }

        Rectangle {
            anchors { left: packageList.right; top: heading.bottom; bottom: parent.bottom }
            width: 1
            color: pane.theme.outlineVariant
        }

        OpenSourcePackageDetail {
            id: detail
            objectName: "openSourcePackageDetail"
            anchors { left: packageList.right; leftMargin: 1; right: parent.right; top: heading.bottom; bottom: parent.bottom }
            notices: pane.notices
            theme: pane.theme
        }
    }
}
