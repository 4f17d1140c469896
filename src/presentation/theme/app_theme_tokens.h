// The theme's named colours for the application's recurring surfaces, its
// glow recipes and the task-notes card colours, with the shape, shadow and
// typography helpers that views draw with. Every set interpolates so that a
// theme change can animate.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace corvane {

// Colour helpers shared by the theme code. Opacity p sets alpha round(p*255).
QColor argb(quint32 value);
// Sets the alpha outright; the alpha that the colour came with is ignored.
QColor withOpacity(const QColor& color, double opacity);
// t runs from 0 for a to 1 for b; channels are rounded and clamped to 0 to 255.
QColor lerpColor(const QColor& a, const QColor& b, double t);
// a drawn over an opaque b.
QColor alphaBlend(const QColor& foreground, const QColor& background);

// One shadow as the views paint it.
struct BoxShadow {
    // Q_GADGET leaves the access private, so the public label after the properties is needed even
    // in a struct.
    Q_GADGET
    QML_VALUE_TYPE(boxShadow)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QPointF offset MEMBER offset)
    Q_PROPERTY(double blurRadius MEMBER blurRadius)
    Q_PROPERTY(double spreadRadius MEMBER spreadRadius)
public:
    // Aggregate initialisers rely on this order: colour, offset, blur, spread. AppGlowShadowSpec
    // puts its offset last instead.
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;
    bool operator==(const BoxShadow&) const = default;
};

// A shadow without a colour, so that one recipe serves any colour; resolve() combines the two into
// a BoxShadow. It is not a gadget, so QML cannot read its fields.
struct AppGlowShadowSpec {
    double opacity = 0;
    double blurRadius = 0;
    double spreadRadius = 0;
    QPointF offset;

    BoxShadow resolve(const QColor& color) const;
    AppGlowShadowSpec lerp(const AppGlowShadowSpec& other, double t) const;
    bool operator==(const AppGlowShadowSpec&) const = default;
};

struct AppPrimaryGlowTokens {
    // Initialisers fill these by position, so the order hover, selected, drop must stay.
    AppGlowShadowSpec hover, selected, drop;
    AppPrimaryGlowTokens lerp(const AppPrimaryGlowTokens& other, double t) const;
    bool operator==(const AppPrimaryGlowTokens&) const = default;
};

// The single list of colour names. It generates the properties, the fields and the interpolation,
// so a name added here appears in all three. Its values still have to be set in vibing(),
// pineaple(), lumen() and prism().
#define CORVANE_APP_THEME_TOKEN_COLORS(X)                                                          \
    X(drawerBackgroundTop) X(drawerBackgroundBottom) X(settingsBackgroundTop)                      \
    X(settingsBackgroundBottom) X(overlayScrim) X(mediaPreviewBackdrop) X(strongSelectionSurface)  \
    X(subtleSelectionSurface) X(activeFilterForeground) X(activeFilterBackground)                  \
    X(activeFilterBorder) X(snippetButtonBackground) X(snippetButtonHoverBackground)               \
    X(snippetButtonPressedBackground) X(snippetButtonForeground) X(snippetButtonBorder)            \
    X(snippetButtonActiveBorder) X(attachmentStripSurface) X(attachmentThumbnailSurface)           \
    X(attachmentBorder) X(surfaceCardOutline) X(heroCardBorder) X(workbenchBorder)                 \
    X(accentGradientStart) X(accentGradientEnd) X(accentGlow) X(neutralGradientStart)              \
    X(neutralGradientEnd) X(neutralGlow) X(filePreviewGradientStart) X(filePreviewGradientEnd)     \
    X(filePreviewLabel)

// The 32 named colours and the primary glow of one theme.
struct AppThemeTokens {
    // The property names are what AppThemeState::token() looks up, so renaming a colour also
    // changes which strings that call accepts.
    Q_GADGET
    QML_VALUE_TYPE(appThemeTokens)
#define CORVANE_TOKEN_PROPERTY(name) Q_PROPERTY(QColor name MEMBER name)
    CORVANE_APP_THEME_TOKEN_COLORS(CORVANE_TOKEN_PROPERTY)
#undef CORVANE_TOKEN_PROPERTY
public:
#define CORVANE_TOKEN_FIELD(name) QColor name;
    // The glow after these fields is declared by hand and has no property, so it is reachable from
    // C++ only.
    CORVANE_APP_THEME_TOKEN_COLORS(CORVANE_TOKEN_FIELD)
#undef CORVANE_TOKEN_FIELD
    AppPrimaryGlowTokens primaryGlow;

    AppThemeTokens lerp(const AppThemeTokens& other, double t) const;
    // Compares every colour and the glow, including fields added to the list later.
    bool operator==(const AppThemeTokens&) const = default;

    // The four sets return references to objects that last for the rest of the program; copy one
    // before changing it.
    static const AppThemeTokens& vibing();
    static const AppThemeTokens& pineaple();
    static const AppThemeTokens& lumen();
    static const AppThemeTokens& prism();
};

// Two gradient ends and the glow that goes with them, passed around as one value.
struct AppGradientGlowTokens {
    Q_GADGET
    QML_VALUE_TYPE(appGradientGlowTokens)
    Q_PROPERTY(QColor gradientStart MEMBER gradientStart)
    Q_PROPERTY(QColor gradientEnd MEMBER gradientEnd)
    Q_PROPERTY(QColor glow MEMBER glow)
public:
    QColor gradientStart, gradientEnd, glow;

    // Only the geometry comes from the caller; the colour and its strength come from the glow
    // field.
    std::vector<BoxShadow> glowShadows(QPointF offset, double blurRadius, double spreadRadius) const;
    bool operator==(const AppGradientGlowTokens&) const = default;
};

// The order matters here: the card sets are written as ten bare numbers in this sequence, so
// moving a name without moving its number in every set would swap colours.
#define CORVANE_NOTES_CARD_COLORS(X)                                                               \
    X(cardSurface) X(cardBorder) X(cardShadow) X(iconBadgeBackground) X(iconColor) X(titleColor)   \
    X(bodyBackground) X(bodyBorder) X(railColor) X(textColor)

// Kept apart from AppThemeTokens, with its own list and sets, including a dark one that the tokens
// do not have.
struct ConversationNotesCardTheme {
    Q_GADGET
    QML_VALUE_TYPE(conversationNotesCardTheme)
#define CORVANE_NOTES_PROPERTY(name) Q_PROPERTY(QColor name MEMBER name)
    CORVANE_NOTES_CARD_COLORS(CORVANE_NOTES_PROPERTY)
#undef CORVANE_NOTES_PROPERTY
public:
#define CORVANE_NOTES_FIELD(name) QColor name;
    CORVANE_NOTES_CARD_COLORS(CORVANE_NOTES_FIELD)
#undef CORVANE_NOTES_FIELD

    ConversationNotesCardTheme lerp(const ConversationNotesCardTheme& other, double t) const;
    bool operator==(const ConversationNotesCardTheme&) const = default;

    static const ConversationNotesCardTheme& vibing();
    static const ConversationNotesCardTheme& pineaple();
    static const ConversationNotesCardTheme& lumen();
    static const ConversationNotesCardTheme& prism();
    static const ConversationNotesCardTheme& dark();
};

// A border side; width 0 is the one-physical-pixel hairline.
struct AppBorderSide {
    QColor color;
    double width = 0;
    bool operator==(const AppBorderSide&) const = default;
};

// The width appBorderSide() gives a focused side when the caller names none.
inline constexpr double appFocusedOutlineWidth = 1.0;

// An explicit width overrides the one that focus would choose.
AppBorderSide appBorderSide(const QColor& color, bool focused = false, std::optional<double> width = std::nullopt);

// A continuous-corner (rounded superellipse) shape of one radius.
struct AppSurfaceShape {
    double radius = 0;
    // Empty means no border, while a side with width 0 still asks for a hairline.
    std::optional<AppBorderSide> side;
    bool operator==(const AppSurfaceShape&) const = default;
};

AppSurfaceShape appSurfaceShape(double radius, std::optional<AppBorderSide> side = std::nullopt);

// A plain rounded rectangle outline for input fields.
struct AppInputBorder {
    AppBorderSide side;
    double radius = 0;
    bool operator==(const AppInputBorder&) const = default;
};

// The side is required here, unlike in appSurfaceShape(), where it may be left out.
AppInputBorder appInputBorder(const AppBorderSide& side, double radius);

// Everything needed to paint one surface: fill, outline shape and shadows. Unlike the other value
// types here it has no equality operator.
struct AppSurfaceDecoration {
    QColor color;
    AppSurfaceShape shape;
    std::vector<BoxShadow> shadows;
};

}  // namespace corvane

// Has to stand outside the namespace and after the complete types. It lets both sets travel in a
// QVariant.
Q_DECLARE_METATYPE(corvane::AppThemeTokens)
Q_DECLARE_METATYPE(corvane::ConversationNotesCardTheme)
