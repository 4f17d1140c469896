// A board card's values and looks held in C++: its task's fields as
// members, and the colours of its face, outline and priority stripe worked
// out here from the priority, the selection, the hover and the theme. A
// card re-bound to another task (a search, a scroll) evaluated four colour
// functions and a method call in script, each leaving objects for the
// collector, and renamed itself and scheduled a callback in script too; on a
// search that replaces the visible cards that was most of a keystroke's
// binding work.
#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace corvane {

class AppThemeState;

class ConversationKanbanCardItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::AppThemeState* theme READ theme WRITE setTheme NOTIFY themeChanged REQUIRED)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationIdChanged REQUIRED)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged REQUIRED)
    // The width the title may take (the view works it out from the saved
    // time's width and the pin).
    Q_PROPERTY(double titleSpace READ titleSpace WRITE setTitleSpace NOTIFY titleSpaceChanged)
    // The title and its width as the title text shows them. A card re-bound
    // to another task takes its title first and its saved time (hence the
    // title's width) after, and Qt's text lays a wrapped title out again on
    // each: the pair is handed over together at the frame's polish, the
    // title blanked meanwhile (an empty text is not laid out), so a re-bind
    // lays its title out once, at its final width.
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY shownTitleChanged)
    Q_PROPERTY(double shownTitleWidth READ shownTitleWidth NOTIFY shownTitleWidthChanged)
    Q_PROPERTY(bool pinned MEMBER pinned_ NOTIFY pinnedChanged REQUIRED)
    Q_PROPERTY(QString savedAt MEMBER savedAt_ NOTIFY savedAtChanged REQUIRED)
    Q_PROPERTY(int priority READ priority WRITE setPriority NOTIFY priorityChanged REQUIRED)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged REQUIRED)
    // Hidden in its column's pool: it answers to no name meanwhile.
    Q_PROPERTY(bool parked READ parked WRITE setParked NOTIFY parkedChanged)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    // The hover hint's delay is running.
    Q_PROPERTY(bool hintPending MEMBER hintPending_ NOTIFY hintPendingChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY lookChanged)
    Q_PROPERTY(QColor faceColor READ faceColor NOTIFY lookChanged)
    Q_PROPERTY(QColor edgeColor READ edgeColor NOTIFY lookChanged)
    // Whether colour changes animate: not until the task's first looks are
    // shown, so a card re-bound to another task shows its colours at once,
    // as a new card would.
    Q_PROPERTY(bool animates READ animates NOTIFY animatesChanged)

public:
    explicit ConversationKanbanCardItem(QQuickItem* parent = nullptr);

    AppThemeState* theme() const { return theme_; }
    void setTheme(AppThemeState* theme);
    QString conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    QString title() const { return title_; }
    void setTitle(const QString& title);
    double titleSpace() const { return titleSpace_; }
    void setTitleSpace(double space);
    QString shownTitle() const { return shownTitle_; }
    double shownTitleWidth() const { return shownTitleWidth_; }
    int priority() const { return priority_; }
    void setPriority(int priority);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool parked() const { return parked_; }
    void setParked(bool parked);
    bool hovered() const { return hovered_; }
    void setHovered(bool hovered);
    QColor accent() const { return accent_; }
    QColor faceColor() const { return face_; }
    QColor edgeColor() const { return edge_; }
    bool animates() const { return animates_; }

    // The colours a card shows, as the theme's colour functions (Qt.tint,
    // Qt.alpha, Qt.darker) would give them.
    struct Look {
        QColor accent;
        QColor face;
        QColor edge;
        bool operator==(const Look&) const = default;
    };
    struct ThemeColors {
        QColor surface;
        QColor selectionSurface;
        QColor cardOutline;
        bool dark = false;
    };
    static Look lookFor(const ThemeColors& theme, int priority, bool selected, bool hovered);

signals:
    void themeChanged();
    void conversationIdChanged();
    void titleChanged();
    void titleSpaceChanged();
    void shownTitleChanged();
    void shownTitleWidthChanged();
    void pinnedChanged();
    void savedAtChanged();
    void priorityChanged();
    void selectedChanged();
    void parkedChanged();
    void hoveredChanged();
    void hintPendingChanged();
    void lookChanged();
    void animatesChanged();
    // Another task took the card while the pointer rests on it or its hint
    // was due: the hint shown or pending was the other task's.
    void reboundUnderPointer();

protected:
    void componentComplete() override;
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void readTheme();
    void updateLook();
    void updateName();
    void setAnimates(bool animates);
    void titleOutdated();
    void showTitle();

    QPointer<AppThemeState> theme_;
    ThemeColors themeColors_;
    QString conversationId_;
    QString title_;
    double titleSpace_ = 0;
    QString shownTitle_;
    double shownTitleWidth_ = 0;
    bool pinned_ = false;
    QString savedAt_;
    int priority_ = 3;
    bool selected_ = false;
    bool parked_ = false;
    bool hovered_ = false;
    bool hintPending_ = false;
    QColor accent_;
    QColor face_;
    QColor edge_;
    bool animates_ = false;
    bool settlePending_ = false;
};

}  // namespace corvane
