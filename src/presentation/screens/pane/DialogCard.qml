pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One prompt: status, expansion and delete on top, the prompt's text, its
// attachments, then its tags and times beside the copy button. Its height is
// the one DialogTimelineLayoutMetrics computes for it.
AppSurface {
    id: card
    required property AppThemeState theme
    required property DialogCardServices services
    required property var value
    required property bool selected
    required property bool dropTarget
    required property bool showCreationDate
    required property string promptTarget
    required property bool promptExpanded
    required property bool attachmentsExpanded
    required property var highlights
    // Where the prompt stands among its task's prompts (the reorder menu's rows).
    property bool canMoveUp: false
    property bool canMoveDown: false

    signal openForEditing(string dialogId)
    signal revealComposer()
    signal revealComposerAt(int offset)
    signal toggleExpansion(string dialogId)
    signal expandAttachments(string dialogId)
    // A right click on the status badge, with the card's own rectangle in the scene.
    signal statusMenuRequested(string dialogId, string status, point scenePosition, rect cardSceneRect)
    signal showVersionHistory(string dialogId)
    // The reorder button's rectangle in the scene.
    signal reorderMenuRequested(string dialogId, rect anchorSceneRect, bool canMoveUp, bool canMoveDown)

    readonly property alias presenter: presenter
    readonly property string dialogId: presenter.dialogId
    readonly property real innerWidth: Math.max(width - 2 * DialogCardLayout.padding, 1)
    readonly property AttachmentStripRows attachmentRows: services ? services.attachmentRows(dialogId) : null
    readonly property real surfaceState: selected ? 1 : (hover.hovered ? 0.5 : 0)

    // The rectangle (in the card's coordinates) around a stored-text range of
    // the preview, for revealing a search match; an empty rect when not shown.
    function rectForSourceRange(start, end) {
        const ranges = presenter.displayRangesForSourceRange(start, end)
        let box = Qt.rect(0, 0, 0, 0)
        for (let i = 0; i < ranges.length; ++i) {
            const r = preview.rectForRange(ranges[i].start, ranges[i].end)
            if (r.width <= 0 && r.height <= 0)
                continue
            const left = r.x + preview.x, top = r.y + preview.y
            if (box.width <= 0 && box.height <= 0) {
                box = Qt.rect(left, top, r.width, r.height)
            } else {
                const x1 = Math.min(box.x, left), y1 = Math.min(box.y, top)
                const x2 = Math.max(box.x + box.width, left + r.width), y2 = Math.max(box.y + box.height, top + r.height)
                box = Qt.rect(x1, y1, x2 - x1, y2 - y1)
            }
        }
        return box
    }

    // The spinner and the attachments are made only when shown, from their
    // files: most cards show neither, and Qt 6.4's Loader cannot make a
    // component bound to this file's ids.
    function loadWhenActive(loader: Loader, file: string) {
        if (loader.active && loader.status === Loader.Null)
            loader.setSource(Qt.resolvedUrl(file), { card: card })
    }

    function blend(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    objectName: "dialog-card-" + dialogId
    implicitHeight: footer.y + footer.height + DialogCardLayout.padding
    height: implicitHeight
    radius: 14
    // The timeline's cards share one width: their rows share a texture.
    wholeRows: true
    hasBorder: true
    borderWidth: dropTarget ? 1.5 : 0
    color: {
        const base = blend(theme.surfaceContainerLow, theme.tokens.subtleSelectionSurface, surfaceState)
        return dropTarget ? blend(base, Qt.alpha(theme.primary, 0.08), 0.65) : base
    }
    borderColor: dropTarget ? theme.primary : blend(theme.tokens.surfaceCardOutline, theme.primary, surfaceState * 0.6)
    shadowColor: Qt.alpha(theme.shadow, selected || dropTarget ? 0.16 : (hover.hovered ? 0.12 : 0.06))
    shadowBlur: selected || dropTarget ? 14 : 8
    shadowOffsetY: 3
    Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on borderColor { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }

    Component.onCompleted: {
        if (services)
            services.registerCard(dialogId, card)
        loadWhenActive(importSpinner, "DialogCardImportSpinner.qml")
        loadWhenActive(attachmentStrip, "DialogCardAttachmentStrip.qml")
    }
    Component.onDestruction: if (services) services.unregisterCard(dialogId, card)

    DialogCardPresenter {
        id: presenter
        card: card.value
        promptExpanded: card.promptExpanded
        highlights: card.highlights
    }
    HoverHandler { id: hover }
    // The whole card is one tap target; its buttons and text take their own presses.
    MouseArea {
        objectName: "dialogCardSurface-" + card.dialogId
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.selected ? card.revealComposer() : card.openForEditing(card.dialogId)
    }

    Item {
        id: header
        x: DialogCardLayout.padding
        y: DialogCardLayout.padding
        width: card.innerWidth
        height: DialogCardLayout.headerHeight

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            DialogCardMetaBadge {
                id: statusBadge
                objectName: "dialogStatusBadge-" + card.dialogId
                anchors.verticalCenter: parent.verticalCenter
                // Read revision and dark in the condition so a palette or theme change re-runs it.
                readonly property var visual: card.services && card.services.statusColors
                    && card.services.statusColors.revision >= 0 && card.theme.dark !== undefined
                    ? card.services.statusColors.badge(presenter.status, card.theme) : null
                theme: card.theme
                label: presenter.status
                fill: visual ? visual.background : card.theme.tokens.subtleSelectionSurface
                borderColor: visual ? visual.border : "transparent"
                textColor: visual ? visual.foreground : card.theme.onSurface
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    cursorShape: Qt.PointingHandCursor
                    onClicked: (mouse) => {
                        if (mouse.button === Qt.RightButton)
                            card.statusMenuRequested(card.dialogId, presenter.status, mapToItem(null, mouse.x, mouse.y),
                                                     card.mapToItem(null, 0, 0, card.width, card.height))
                        else
                            card.services.cycleStatus(card.dialogId, presenter.status)
                    }
                }
            }
            DialogCardIconButton {
                objectName: "dialogExpandButton-" + card.dialogId
                anchors.verticalCenter: parent.verticalCenter
                theme: card.theme
                glyph: presenter.effectivelyExpanded ? "\u25B4" : "\u25BE"
                tooltip: presenter.expandTooltip
                onPressed: card.toggleExpansion(card.dialogId)
            }
            // Made only while attachments are imported: a Control per card
            // is costly to make as cards enter the timeline.
            Loader {
                id: importSpinner
                anchors.verticalCenter: parent.verticalCenter
                active: card.services !== null && card.services.importRevision >= 0
                        && card.services.isImportingAttachments(card.dialogId)
                onActiveChanged: card.loadWhenActive(importSpinner, "DialogCardImportSpinner.qml")
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            DialogCardMetaBadge {
                objectName: "dialogVersionBadge-" + card.dialogId
                anchors.verticalCenter: parent.verticalCenter
                theme: card.theme
                label: presenter.versionLabel
            }
            DialogCardIconButton {
                objectName: "dialogVersionHistoryButton-" + card.dialogId
                anchors.verticalCenter: parent.verticalCenter
                theme: card.theme
                glyph: "\u21BA"
                tooltip: "Version history"
                onPressed: card.showVersionHistory(card.dialogId)
            }
            DialogCardIconButton {
                objectName: "dialogDeleteButton-" + card.dialogId
                anchors.verticalCenter: parent.verticalCenter
                theme: card.theme
                glyph: "\u2715"
                tooltip: "Delete prompt"
                onPressed: card.services.requestDelete(card.dialogId)
            }
            DialogCardIconButton {
                id: reorderButton
                objectName: "dialogReorderMenuButton-" + card.dialogId
                anchors.verticalCenter: parent.verticalCenter
                theme: card.theme
                glyph: "\u22EF"
                glyphSize: 16
                tooltip: "Reorder prompt"
                onPressed: card.reorderMenuRequested(card.dialogId,
                                                     reorderButton.mapToItem(null, 0, 0, reorderButton.width, reorderButton.height),
                                                     card.canMoveUp, card.canMoveDown)
            }
        }
    }

    DialogCardText {
        id: preview
        objectName: "dialogPromptPreview-" + card.dialogId
        x: DialogCardLayout.padding
        y: header.y + header.height + DialogCardLayout.sectionGap
        width: card.innerWidth
        height: implicitHeight
        theme: card.theme
        role: DialogCardText.PromptBody
        text: presenter.displayText
        highlights: presenter.displayHighlights
        // A click (not a drag) puts the composer's caret on the clicked character.
        onClicked: (offset, link) => {
            if (card.selected)
                card.revealComposerAt(presenter.sourceOffsetForDisplayOffset(offset))
            else
                card.openForEditing(card.dialogId)
        }
    }

    Item {
        id: attachmentsSection
        x: DialogCardLayout.padding
        y: preview.y + preview.height
        width: card.innerWidth
        height: presenter.attachmentsSectionHeight(presenter.attachmentCount, card.innerWidth, card.attachmentsExpanded)
        MouseArea {
            anchors.fill: parent
            enabled: presenter.attachmentCount > 0
        }
        // Made only for a prompt with attachments: most have none, and each
        // item made slows a card entering the timeline.
        Loader {
            id: attachmentStrip
            y: DialogCardLayout.sectionGap
            width: parent.width
            active: presenter.attachmentCount > 0
            onActiveChanged: card.loadWhenActive(attachmentStrip, "DialogCardAttachmentStrip.qml")
        }
    }

    Item {
        id: footer
        objectName: "dialogCardFooter-" + card.dialogId
        x: DialogCardLayout.padding
        y: attachmentsSection.y + attachmentsSection.height
        width: card.innerWidth
        height: Math.max(badges.height, copy.height)

        Flow {
            id: badges
            anchors.bottom: parent.bottom
            width: Math.max(card.innerWidth - DialogCardLayout.footerGap - copy.width, 1)
            spacing: DialogCardLayout.wrapSpacing
            Repeater {
                model: presenter.tagNames
                delegate: DialogCardTagBadge {
                    required property string modelData
                    theme: card.theme
                    name: modelData
                    onRemoveRequested: (tagName) => card.services.removeTag(card.dialogId, tagName)
                }
            }
            DialogCardMetaBadge {
                objectName: "dialogAttachmentCountBadge-" + card.dialogId
                visible: presenter.attachmentCount > 0
                theme: card.theme
                label: presenter.attachmentCountLabel
            }
            DialogCardMetaBadge {
                objectName: "dialogUpdatedBadge-" + card.dialogId
                theme: card.theme
                label: presenter.updatedLabel
            }
            Item {
                objectName: "dialogCreationDateLabel"
                visible: card.showCreationDate
                width: created.implicitWidth
                height: created.implicitHeight + DialogCardLayout.creationDateTopPadding
                DialogCardText {
                    id: created
                    y: DialogCardLayout.creationDateTopPadding
                    width: implicitWidth
                    height: implicitHeight
                    theme: card.theme
                    role: DialogCardText.CreationDate
                    text: presenter.createdLabel
                    selectable: false
                }
            }
        }
        DialogCardCopyButton {
            id: copy
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            theme: card.theme
            dialogId: card.dialogId
            onCopyRequested: card.services.copyDialog(card.value)
            onMenuRequested: (anchor) => card.services.openCardTargetMenu(card.value, anchor)
        }
    }
}
