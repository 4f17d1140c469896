import QtQuick
import Corvane.App

// The timeline entry's notes card.
ConversationNotesCard {
    id: content
    required property DialogTimelineEntryView entry

    width: content.entry.width
    theme: content.entry.theme
    services: content.entry.services
    notes: content.entry.text
    highlights: content.entry.highlights
    onOpenLink: url => content.entry.openNotesLink(url)
    onEdit: content.entry.editNotes()
}
