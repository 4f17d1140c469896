import QtQuick
import Corvane.App

// The top card: the logo, the title and body of the page's current state
// (cross-faded when they change), and the pills under them.
Panel {
    id: hero
    required property SyncAccountScreenState account
    readonly property bool sideBySide: width - 2 * insets >= 640

    insets: 24
    implicitHeight: content.implicitHeight + 2 * insets

    Column {
        id: content
        width: parent.width
        spacing: 16

        Flow {
            width: parent.width
            spacing: 18
            Rectangle {
                id: logoTile
                width: 70
                height: 70
                radius: 20
                color: Qt.rgba(hero.theme.primary.r, hero.theme.primary.g, hero.theme.primary.b, 0.12)
                CorvaneHeaderIcon {
                    theme: hero.theme
                    anchors.centerIn: parent
                    size: 46
                }
            }
            Column {
                id: texts
                width: hero.sideBySide ? parent.width - logoTile.width - parent.spacing : parent.width
                spacing: 8
                Text {
                    objectName: "syncAccountHeroTitle"
                    width: parent.width
                    text: hero.account.heroTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: hero.theme.onSurface
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    Behavior on text { SequentialAnimation {
                        NumberAnimation { target: texts; property: "opacity"; to: 0; duration: 110 }
                        PropertyAction {}
                        NumberAnimation { target: texts; property: "opacity"; to: 1; duration: 110 }
                    } }
                }
                Text {
                    objectName: "syncAccountHeroBody"
                    width: parent.width
                    text: hero.account.heroBody
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: hero.theme.onSurfaceVariant
                    font.pixelSize: 14
                    lineHeight: 1.2
                }
            }
        }
        Flow {
            width: parent.width
            spacing: 8
            SyncAccountPill {
                objectName: "syncAccountHeroBadge"
                theme: hero.theme
                glyph: hero.account.heroGlyph
                text: hero.account.heroBadge
            }
            SyncAccountPill {
                theme: hero.theme
                glyph: "\u2302"
                text: "Local-first workspace"
            }
            SyncAccountPill {
                objectName: "syncAccountHeroEmail"
                visible: hero.account.sessionEmail.length > 0
                theme: hero.theme
                glyph: "@"
                text: hero.account.sessionEmail
            }
        }
    }
}
