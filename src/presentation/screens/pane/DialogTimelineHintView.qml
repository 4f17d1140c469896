import QtQuick
import Corvane.App

// The timeline entry's hint.
DialogTimelineHint {
    id: content
    required property DialogTimelineEntryView entry

    width: content.entry.width
    theme: content.entry.theme
    text: content.entry.text
}
