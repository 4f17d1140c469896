/*
 * Keeps a card's shown state in step with its inputs. Each setter returns early on an equal value;
 * priority, selection, hover and theme then lead to one recomputed look, while title and width
 * lead to a polish that publishes both together. A change of task also switches colour animation
 * off until the event loop comes round again. Before the component is complete, titles are shown
 * directly and animation stays off.
 */
#include "presentation/kanban/conversation_kanban_card_item.h"

#include "core/conversation_priority.h"
#include "presentation/theme/app_theme_state.h"

namespace corvane {

namespace {

// Qt.tint: the tint laid over the base by its alpha.
QColor tint(const QColor& base, const QColor& over)
{
    const QColor t = over.toRgb();
    if (t.alpha() == 0xFF) {
        return t;
    }
    if (t.alpha() == 0) {
        return base;
    }
    const QColor b = base.toRgb();
    const double a = t.alphaF();
    const double inv = 1.0 - a;
    // With a tint alpha of 0.25, a base channel of 1.0 under a tint channel of 0 gives 0.75. The
    // alpha over an opaque base is 0.25 + 0.75 * 1 = 1, so the result stays opaque.
    return QColor::fromRgbF(float(t.redF() * a + b.redF() * inv), float(t.greenF() * a + b.greenF() * inv),
                            float(t.blueF() * a + b.blueF() * inv), float(a + inv * b.alphaF()));
}

// Qt.alpha.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

ConversationKanbanCardItem::ConversationKanbanCardItem(QQuickItem* parent) : QQuickItem(parent)
{
    // Setting the priority to its default returns early, so the stripe's colour for it has to be
    // set here.
    accent_ = QColor::fromRgba(ConversationPriority::accentColorHex(priority_));
}

ConversationKanbanCardItem::Look ConversationKanbanCardItem::lookFor(const ThemeColors& theme, int priority,
                                                                     bool selected, bool hovered)
{
    Look look;
    look.accent = QColor::fromRgba(ConversationPriority::accentColorHex(priority));
    if (selected) {
        // A factor of 106 divides the colour's brightness by 1.06, a slight darkening.
        look.face = hovered ? theme.selectionSurface.darker(106) : theme.selectionSurface;
        look.edge = QColor(theme.dark ? QStringLiteral("#A4ACBA") : QStringLiteral("#7C8798"));
    } else {
        look.face = tint(theme.surface, withAlpha(look.accent, hovered ? 0.08 : 0.04));
        look.edge = tint(theme.cardOutline, withAlpha(look.accent, hovered ? 0.42 : 0.26));
    }
    return look;
}

void ConversationKanbanCardItem::setTheme(AppThemeState* theme)
{
    if (theme_ == theme) {
        return;
    }
    if (theme_) {
        // Without this the former theme would go on triggering readTheme.
        disconnect(theme_, nullptr, this, nullptr);
    }
    theme_ = theme;
    if (theme_) {
        // The theme changes on every step of its 180 ms animation.
        connect(theme_, &AppThemeState::changed, this, &ConversationKanbanCardItem::readTheme);
    }
    readTheme();
    emit themeChanged();
}

void ConversationKanbanCardItem::setConversationId(const QString& id)
{
    if (conversationId_ == id) {
        return;
    }
    conversationId_ = id;
    // The id is announced before the looks that follow from it: the
    // colour changes stop animating until the new task's looks are shown.
    if (isComponentComplete()) {
        setAnimates(false);
        // Several re-binds before the event loop runs share one queued callback. With the card as
        // its context, the callback is dropped if the card is destroyed first.
        if (!settlePending_) {
            settlePending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    settlePending_ = false;
                    setAnimates(true);
                },
                Qt::QueuedConnection);
        }
        if (hintPending_ || hovered_) {
            emit reboundUnderPointer();
        }
    }
    updateName();
    emit conversationIdChanged();
}

void ConversationKanbanCardItem::setTitle(const QString& title)
{
    if (title_ == title) {
        return;
    }
    title_ = title;
    titleOutdated();
    emit titleChanged();
}

void ConversationKanbanCardItem::setTitleSpace(double space)
{
    if (titleSpace_ == space) {
        return;
    }
    titleSpace_ = space;
    titleOutdated();
    emit titleSpaceChanged();
}

// Blanks the shown title now and leaves the new one to the polish. If title and width both change
// within a frame, the second call finds the text already blank, and showTitle publishes the final
// pair once.
void ConversationKanbanCardItem::titleOutdated()
{
    // Before the card is complete and shown, nothing was laid out yet.
    if (!isComponentComplete() || !window()) {
        showTitle();
        return;
    }
    if (!shownTitle_.isEmpty()) {
        shownTitle_.clear();
        emit shownTitleChanged();
    }
    polish();
}

void ConversationKanbanCardItem::showTitle()
{
    // The width first: the text is still blank then, so only the title's
    // arrival lays it out.
    if (shownTitleWidth_ != titleSpace_) {
        shownTitleWidth_ = titleSpace_;
        emit shownTitleWidthChanged();
    }
    if (shownTitle_ != title_) {
        shownTitle_ = title_;
        emit shownTitleChanged();
    }
}

void ConversationKanbanCardItem::updatePolish()
{
    showTitle();
}

void ConversationKanbanCardItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    // A card taken out of its window shows its title at once, as it would
    // wait for a polish that never comes.
    if (change == ItemSceneChange && !value.window) {
        showTitle();
    }
    // The base class emits windowChanged from here.
    QQuickItem::itemChange(change, value);
}

void ConversationKanbanCardItem::setPriority(int priority)
{
    if (priority_ == priority) {
        return;
    }
    priority_ = priority;
    // The look is brought up to date first, so a handler of priorityChanged already reads the new
    // colours.
    updateLook();
    emit priorityChanged();
}

void ConversationKanbanCardItem::setSelected(bool selected)
{
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    updateLook();
    emit selectedChanged();
}

void ConversationKanbanCardItem::setParked(bool parked)
{
    if (parked_ == parked) {
        return;
    }
    parked_ = parked;
    updateName();
    emit parkedChanged();
}

void ConversationKanbanCardItem::setHovered(bool hovered)
{
    if (hovered_ == hovered) {
        return;
    }
    hovered_ = hovered;
    updateLook();
    emit hoveredChanged();
}

void ConversationKanbanCardItem::componentComplete()
{
    // The base call comes first because it marks the item complete, which isComponentComplete()
    // reports to the setters.
    QQuickItem::componentComplete();
    showTitle();
    setAnimates(true);
}

void ConversationKanbanCardItem::readTheme()
{
    // Once per theme change, not per re-bind: the tokens are many colours.
    if (theme_) {
        const AppThemeTokens tokens = theme_->tokens();
        // Filled by position: surface, selection surface, card outline, dark. With no theme this
        // is skipped and the last colours stay.
        themeColors_ = {theme_->surface(), tokens.strongSelectionSurface, tokens.surfaceCardOutline, theme_->dark()};
    }
    updateLook();
}

void ConversationKanbanCardItem::updateLook()
{
    const Look look = lookFor(themeColors_, priority_, selected_, hovered_);
    // The three colours share one signal, so an unchanged look must not emit it, or all their
    // bindings would run again for nothing.
    if (look == Look{accent_, face_, edge_}) {
        return;
    }
    accent_ = look.accent;
    face_ = look.face;
    edge_ = look.edge;
    emit lookChanged();
}

void ConversationKanbanCardItem::updateName()
{
    // Depends on both the task id and the parked flag, so both setters call this. A parked card
    // gets an empty name and cannot be mistaken for the visible card of the same task.
    setObjectName(parked_ ? QString() : QStringLiteral("conversationKanbanCard-") + conversationId_);
}

void ConversationKanbanCardItem::setAnimates(bool animates)
{
    if (animates_ != animates) {
        animates_ = animates;
        emit animatesChanged();
    }
}

}  // namespace corvane
