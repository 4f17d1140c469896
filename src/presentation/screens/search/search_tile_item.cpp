/*
 * Shows one row of the search results, either as a tile whose parts it fills and places itself, or
 * as a header or separator made from a QML type. Setters store a value, emit a signal and call
 * touch() with the groups of parts that are out of date. Those bits only gather until
 * componentComplete() has found the children the QML view declares; after that each touch() runs
 * apply() at once. apply() settles the row's kind and height first, then refreshes the marked
 * groups, and place() lays everything out.
 */
#include "presentation/screens/search/search_tile_item.h"

#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/app_surface_painter.h"
#include "presentation/widgets/match_highlighted_text_item.h"
#include "presentation/widgets/pin_mark.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QMetaProperty>
#include <QtCore/QVariantAnimation>
#include <QtGui/QFont>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Math.round: halves go up.
double roundHalfUp(double v)
{
    // Differs from std::round on negative halves: a text 3 px lower than its row gives -1.5, which
    // becomes -1 here and -2 there.
    return std::floor(v + 0.5);
}

// Builds a text style from the named entry of the styles map. A missing entry reads as an empty
// map, so each value falls back to its default of 13 px, weight 400 and no letter spacing.
TextStyle styleOf(const QVariantMap& styles, const char* name, const QColor& color, bool withLineHeight)
{
    const QVariantMap s = styles.value(QLatin1String(name)).toMap();
    TextStyle style;
    style.fontSize = s.value(QStringLiteral("fontSize"), 13.0).toDouble();
    style.fontWeight = s.value(QStringLiteral("fontWeight"), 400).toInt();
    style.letterSpacing = s.value(QStringLiteral("letterSpacing"), 0.0).toDouble();
    if (withLineHeight) {
        const double lineHeight = s.value(QStringLiteral("lineHeight"), 0.0).toDouble();
        // A line height of zero or none leaves the height unset instead of setting it to zero.
        style.height = lineHeight > 0 ? std::optional(lineHeight) : std::nullopt;
    }
    style.color = color;
    return style;
}

// The properties of the view's plain texts and dot that the tile sets,
// looked up once.
struct TextProperties {
    QMetaProperty text, font, color;
};

// The cache holds the properties of one type at a time. An item of another type refills it, which
// also changes what an earlier returned reference points to, so use the result before asking
// again.
const TextProperties& textProperties(const QQuickItem* text)
{
    static const QMetaObject* meta = nullptr;
    static TextProperties properties;
    if (text->metaObject() != meta) {
        meta = text->metaObject();
        properties = {meta->property(meta->indexOfProperty("text")), meta->property(meta->indexOfProperty("font")),
                      meta->property(meta->indexOfProperty("color"))};
    }
    return properties;
}

void setText(QQuickItem* item, const QString& text)
{
    const QMetaProperty& p = textProperties(item).text;
    // Reading first avoids a write, and the work it may set off, when a refresh brings the same
    // text.
    if (p.read(item).toString() != text) {
        p.write(item, text);
    }
}

void setColour(QQuickItem* item, const QColor& colour)
{
    // Looked up afresh because the dot need not be of the texts' type; sending both through
    // textProperties() would refill its single entry at each switch.
    const QMetaObject* meta = item->metaObject();
    const QMetaProperty p = meta->property(meta->indexOfProperty("color"));
    if (p.read(item).value<QColor>() != colour) {
        p.write(item, colour);
    }
}

// As `font.pixelSize: size; font.weight: weight` on a Text.
void setFont(QQuickItem* item, const QVariantMap& styles, const char* name)
{
    const QVariantMap s = styles.value(QLatin1String(name)).toMap();
    const QMetaProperty& p = textProperties(item).font;
    // Starts from the item's present font, so the family and everything else the view chose stay
    // as they are.
    QFont font = p.read(item).value<QFont>();
    const QFont before = font;
    // A number given to an int property is cut toward zero, not rounded.
    font.setPixelSize(int(s.value(QStringLiteral("fontSize"), 12.0).toDouble()));
    font.setWeight(QFont::Weight(int(s.value(QStringLiteral("fontWeight"), 400.0).toDouble())));
    if (font != before) {
        p.write(item, font);
    }
}

// The view of a row that is no hit, by its type's name; compiled once per engine.
QQmlComponent* rowViewComponent(QQmlEngine* engine, const QString& type)
{
    const QString name = QStringLiteral("searchResultRowView-") + type;
    // The component is a named child of the engine, so every row using that engine shares it and
    // it goes when the engine does. One that failed to compile is found here too and is not
    // compiled again.
    auto* component = engine->findChild<QQmlComponent*>(name, Qt::FindDirectChildrenOnly);
    if (!component) {
        component = new QQmlComponent(engine, engine);
        component->setObjectName(name);
        component->setData(QStringLiteral("import Corvane.App\n%1 {}\n").arg(type).toUtf8(), QUrl());
        if (component->isError()) qWarning("%s", qPrintable(component->errorString()));
    }
    return component;
}

}  // namespace

SearchTileItem::SearchTileItem(QQuickItem* parent) : QQuickItem(parent)
{
    // The shadow spreads 19 px outside the tile.
    surface_ = new AppSurfacePainter(this);
    // The position, the inset and the 38 px that place() adds to each dimension all come from the
    // same 19 px margin and must change together.
    surface_->setPosition(QPointF(-19, -19));
    surface_->setProperty("inset", 19.0);
    surface_->setProperty("radius", 18.0);
    surface_->setProperty("borderWidth", 1.0);
    surface_->setProperty("shadowBlur", 10.0);
    surface_->setProperty("shadowOffsetY", 3.0);

    titleText_ = new MatchHighlightedTextItem(this);
    titleText_->setObjectName(QStringLiteral("searchResultTitle"));
    titleText_->setMaxLines(1);
    titleText_->setPosition(QPointF(14, 12));
    // The dot and the pin are centred on the title's line.
    connect(titleText_, &QQuickItem::heightChanged, this, &SearchTileItem::placeMarks);

    previewText_ = new MatchHighlightedTextItem(this);
    previewText_->setObjectName(QStringLiteral("searchResultPreview"));
    previewText_->setMaxLines(2);
    // Only x is fixed here; y depends on titleRowHeight_ and is set in place().
    previewText_->setX(14);
}

SearchTileItem::~SearchTileItem() = default;

QColor SearchTileItem::mix(const QColor& a, const QColor& b, double t)
{
    // The clamp keeps each channel in the range fromRgbF accepts. Going from 0.2 to 0.6 at t = 0.5
    // gives 0.4, and alpha is blended like the colours.
    auto channel = [t](double from, double to) { return float(std::clamp(from + (to - from) * t, 0.0, 1.0)); };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                            channel(a.blueF(), b.blueF()), channel(a.alphaF(), b.alphaF()));
}

// An equal value returns early, so binding updates that change nothing cost no layout. The member
// is stored before the signal so that listeners read the new value, and touch() comes last.
#define CORVANE_TILE_SETTER(Name, Type, member, dirty)                                                                 \
    void SearchTileItem::set##Name(Type v)                                                                             \
    {                                                                                                                  \
        if (member == v) return;                                                                                       \
        member = v;                                                                                                    \
        emit contentChanged();                                                                                         \
        touch(dirty);                                                                                                  \
    }

// The last argument names what must be refreshed. Pinned counts as a colour because that step
// creates and tints the pin, and Status because it tints the dot; whether they show is settled in
// place(), which follows every apply().
CORVANE_TILE_SETTER(Title, const QString&, title_, kTexts)
CORVANE_TILE_SETTER(Preview, const QString&, preview_, kTexts)
CORVANE_TILE_SETTER(TitleHighlights, const QVariant&, titleHighlights_, kTexts)
CORVANE_TILE_SETTER(PreviewHighlights, const QVariant&, previewHighlights_, kTexts)
CORVANE_TILE_SETTER(TrailingLabel, const QString&, trailingLabel_, kLabels)
CORVANE_TILE_SETTER(HasMetadata, bool, hasMetadata_, kLabels)
CORVANE_TILE_SETTER(ActivityLabel, const QString&, activityLabel_, kLabels)
CORVANE_TILE_SETTER(Priority, int, priority_, kLabels)
CORVANE_TILE_SETTER(PriorityColor, const QColor&, priorityColor_, kColours)
CORVANE_TILE_SETTER(ShowPriorityNumber, bool, showPriorityNumber_, kLabels)
CORVANE_TILE_SETTER(Status, const QString&, status_, kColours)
CORVANE_TILE_SETTER(Pinned, bool, pinned_, kColours)
CORVANE_TILE_SETTER(TitleRowHeight, double, titleRowHeight_, kPlaces)
CORVANE_TILE_SETTER(Styles, const QVariantMap&, styles_, kStyles | kLabels)

#undef CORVANE_TILE_SETTER

#define CORVANE_ROW_SETTER(Name, Type, member)                                                                         \
    void SearchTileItem::set##Name(Type v)                                                                             \
    {                                                                                                                  \
        if (member == v) return;                                                                                       \
        member = v;                                                                                                    \
        emit rowChanged();                                                                                             \
        touch(0);                                                                                                      \
    }

CORVANE_ROW_SETTER(CountText, const QString&, countText_)
CORVANE_ROW_SETTER(Count, int, count_)
CORVANE_ROW_SETTER(Collapsed, bool, collapsed_)
CORVANE_ROW_SETTER(DayKey, const QString&, dayKey_)
CORVANE_ROW_SETTER(Label, const QString&, label_)
CORVANE_ROW_SETTER(Extent, double, extent_)
CORVANE_ROW_SETTER(PadTop, double, padTop_)

#undef CORVANE_ROW_SETTER

void SearchTileItem::setKind(const QString& v)
{
    if (kind_ == v) return;
    kind_ = v;
    emit rowChanged();
    // An empty kind counts as a tile, so a view that never sets a kind gets one.
    setShowsTile(kind_.isEmpty() || kind_ == QLatin1String("task") || kind_ == QLatin1String("snippet"));
    // Marks nothing as changed but still runs applyRow(). That is needed when one separator kind
    // follows another, since showsTile_ then stays the same and setShowsTile() returns early.
    touch(0);
}

void SearchTileItem::setKey(const QString& v)
{
    if (key_ == v) return;
    key_ = v;
    // Only tiles carry a name. It is built from both the key and the kind, so setShowsTile() sets
    // it as well.
    setObjectName(showsTile_ ? QStringLiteral("searchResultTile-") + key_ : QString());
    emit keyChanged();
}

void SearchTileItem::setHasMenu(bool v)
{
    if (hasMenu_ == v) return;
    hasMenu_ = v;
    emit hasMenuChanged();
    // Whether the menu handler is enabled is decided in place(), so marking the places is enough.
    touch(kPlaces);
}

void SearchTileItem::setTheme(AppThemeState* v)
{
    if (theme_ == v) return;
    // Without this the former theme would go on refreshing the tile after it was replaced. A
    // connection that was never made is simply ignored.
    disconnect(themeChanged_);
    theme_ = v;
    if (theme_) {
        themeChanged_ = connect(theme_, &AppThemeState::changed, this, [this] { touch(kColours); });
    }
    emit contentChanged();
    touch(kColours);
}

void SearchTileItem::setStatusColors(StatusColorVisuals* v)
{
    if (statusColors_ == v) return;
    disconnect(paletteChanged_);
    statusColors_ = v;
    if (statusColors_) {
        paletteChanged_ = connect(statusColors_, &StatusColorVisuals::changed, this, [this] { touch(kColours); });
    }
    emit contentChanged();
    touch(kColours);
}

void SearchTileItem::setShowsTile(bool v)
{
    if (showsTile_ == v) return;
    showsTile_ = v;
    setObjectName(showsTile_ ? QStringLiteral("searchResultTile-") + key_ : QString());
    emit showsTileChanged();
    // Another kind of row fills in none of the tile's parts.
    touch(kAll);
}

void SearchTileItem::setHovered(bool v)
{
    if (hovered_ == v) return;
    hovered_ = v;
    emit hoveredChanged();
    // Hovering changes only the surface, so texts and layout are left alone. In the other cases
    // the colour step of a later apply() reads hovered_ itself.
    if (complete_ && showsTile_) applySurfaceColour();
}

void SearchTileItem::componentComplete()
{
    QQuickItem::componentComplete();
    // These object names are the contract with the QML view: renaming a child there without
    // changing it here leaves its pointer null.
    for (QQuickItem* child : childItems()) {
        const QString name = child->objectName();
        if (name == QLatin1String("searchResultStatusDot")) dot_ = child;
        else if (name == QLatin1String("searchResultTrailingLabel")) trailingText_ = child;
        else if (name == QLatin1String("searchResultActivity")) activityText_ = child;
        else if (name == QLatin1String("searchResultPriority")) priorityText_ = child;
    }
    // Pointer handlers are no visual items, so childItems() doesn't list them and the plain object
    // children have to be searched.
    for (QObject* child : children()) {
        const QString name = child->objectName();
        if (name == QLatin1String("searchResultHover")) hoverHandler_ = child;
        else if (name == QLatin1String("searchResultTap")) tapHandler_ = child;
        else if (name == QLatin1String("searchResultMenuTap")) menuTapHandler_ = child;
    }
    // If even one part is missing, complete_ stays false and apply() never runs, so the code after
    // it may use these pointers without null checks.
    if (!dot_ || !trailingText_ || !activityText_ || !priorityText_ || !hoverHandler_ || !tapHandler_
        || !menuTapHandler_) {
        qWarning("SearchTileItem: the view declares no dot, labels or handlers");
        return;
    }
    complete_ = true;
    // Everything is marked, because values left at their defaults never went through a setter and
    // their parts have not been filled in yet.
    dirty_ = kAll;
    apply();
}

void SearchTileItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A row that is merely moved, as when its list scrolls, needs no new layout.
    if (newGeometry.size() == oldGeometry.size()) return;
    if (rowView_) rowView_->setSize(QSizeF(width(), extent_ - padTop_));
    touch(kPlaces);
}

void SearchTileItem::touch(unsigned dirty)
{
    // Before completion the bits just add up, however many properties the view sets while it is
    // being built.
    dirty_ |= dirty;
    if (complete_) apply();
}

void SearchTileItem::applyRow()
{
    // An extent of 72 with 4 px above gives a tile 62 px high; an extent of zero leaves the height
    // alone. Setting a new height re-enters apply() through geometryChange(). The inner run asks
    // for the same height, so it goes no deeper, and it takes the dirty bits, leaving the outer
    // run only the placing.
    if (extent_ > 0) setHeight(showsTile_ ? extent_ - padTop_ - 6 : extent_);
    // A tile needs no view and gets an empty type. Any kind not named here ends up as the day
    // separator.
    const QString type = showsTile_                         ? QString()
                       : kind_ == QLatin1String("header")   ? QStringLiteral("SearchResultsSectionHeader")
                       : kind_ == QLatin1String("status")   ? QStringLiteral("ConversationStatusSeparator")
                       : kind_ == QLatin1String("priority") ? QStringLiteral("ConversationPrioritySeparator")
                                                            : QStringLiteral("ConversationDoneDaySeparator");
    // A view is reused as long as its type stays the same. Otherwise it leaves the scene at once
    // but is deleted later, since this can run inside one of its own signals.
    if (rowView_ && rowViewKind_ != type) {
        rowView_->setParentItem(nullptr);
        rowView_->deleteLater();
        rowView_ = nullptr;
    }
    if (type.isEmpty()) return;
    QVariantMap values;
    const QVariant theme = QVariant::fromValue<QObject*>(theme_.data());
    if (type == QLatin1String("SearchResultsSectionHeader")) {
        values = {{QStringLiteral("title"), title_}, {QStringLiteral("countText"), countText_},
                  {QStringLiteral("theme"), theme}};
    } else if (type == QLatin1String("ConversationStatusSeparator")) {
        values = {{QStringLiteral("status"), status_},       {QStringLiteral("label"), label_},
                  {QStringLiteral("count"), count_},         {QStringLiteral("collapsed"), collapsed_},
                  {QStringLiteral("extent"), extent_},       {QStringLiteral("theme"), theme},
                  {QStringLiteral("statusColors"), QVariant::fromValue<QObject*>(statusColors_.data())}};
    } else if (type == QLatin1String("ConversationPrioritySeparator")) {
        values = {{QStringLiteral("priority"), priority_},
                  {QStringLiteral("priorityColor"), priorityColor_},
                  {QStringLiteral("extent"), extent_},
                  {QStringLiteral("theme"), theme}};
    } else {
        values = {{QStringLiteral("dayKey"), dayKey_},   {QStringLiteral("label"), label_},
                  {QStringLiteral("count"), count_},     {QStringLiteral("collapsed"), collapsed_},
                  {QStringLiteral("extent"), extent_},   {QStringLiteral("theme"), theme}};
    }
    if (!rowView_) {
        QQmlContext* context = qmlContext(this);
        QQmlEngine* engine = context ? context->engine() : nullptr;
        // An item that was not created by QML has no context and so no engine; it goes without a
        // row view.
        if (!engine) return;
        QQmlComponent* component = rowViewComponent(engine, type);
        // Passing the values at creation lets the view's bindings see them from the start instead
        // of running first on defaults.
        rowView_ = qobject_cast<QQuickItem*>(component->createWithInitialProperties(values, context));
        if (!rowView_) {
            qWarning("%s", qPrintable(component->errorString()));
            return;
        }
        rowViewKind_ = type;
        // The two parents do different jobs: the object parent owns the view and deletes it with
        // this item, the item parent makes it appear.
        rowView_->setParent(this);
        rowView_->setParentItem(this);
        if (type == QLatin1String("ConversationStatusSeparator")) {
            // The view's type is known only at run time, so the connection goes by signature; the
            // QML signal must be called toggled and take one string.
            connect(rowView_, SIGNAL(toggled(QString)), this, SIGNAL(statusToggled(QString)));
        } else if (type == QLatin1String("ConversationDoneDaySeparator")) {
            connect(rowView_, SIGNAL(toggled(QString)), this, SIGNAL(dayToggled(QString)));
        }
    } else {
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QByteArray name = it.key().toLatin1();
            // Only values that differ are written, so a reused view isn't made to evaluate its
            // bindings again for nothing.
            if (rowView_->property(name.constData()) != it.value()) rowView_->setProperty(name.constData(), it.value());
        }
    }
    // The view fills what lies below the top padding: with an extent of 40 and a padding of 8 it
    // sits at y = 8 and is 32 px high.
    rowView_->setPosition(QPointF(0, padTop_));
    rowView_->setSize(QSizeF(width(), extent_ - padTop_));
}

void SearchTileItem::apply()
{
    // Comes first because it may change the height, which place() reads.
    applyRow();
    if (!showsTile_) {
        // Hidden parts keep what they hold until the row is a tile again.
        place();
        return;
    }
    // Taken only after the early return, so changes made while the row is no tile stay marked
    // until it is one again.
    const unsigned dirty = std::exchange(dirty_, 0u);
    // For these two texts the font and the colour travel in one style object, so a change of
    // either means building both anew.
    if (dirty & (kStyles | kColours)) {
        const QColor onSurface = theme_ ? theme_->onSurface() : QColor(Qt::black);
        const QColor onSurfaceVariant = theme_ ? theme_->onSurfaceVariant() : QColor(Qt::black);
        titleText_->setStyle(styleOf(styles_, "title", onSurface, false));
        previewText_->setStyle(styleOf(styles_, "preview", onSurfaceVariant, true));
    }
    if (dirty & kStyles) {
        setFont(trailingText_, styles_, "label");
        setFont(activityText_, styles_, "label");
        setFont(priorityText_, styles_, "priorityNumber");
    }
    if (dirty & kTexts) {
        // A space stands in for an empty title, so there is still a character to lay out on the
        // line.
        titleText_->setText(title_.isEmpty() ? QStringLiteral(" ") : title_);
        titleText_->setHighlightsVariant(titleHighlights_);
        previewText_->setText(preview_);
        previewText_->setHighlightsVariant(previewHighlights_);
    }
    if (dirty & kLabels) {
        setText(trailingText_, trailingLabel_);
        setText(activityText_, activityLabel_);
        setText(priorityText_, QString::number(priority_));
    }
    if (dirty & kColours) {
        const QColor onSurfaceVariant = theme_ ? theme_->onSurfaceVariant() : QColor(Qt::black);
        setColour(trailingText_, onSurfaceVariant);
        setColour(activityText_, onSurfaceVariant);
        setColour(priorityText_, priorityColor_);
        // Reading the palette here recolours the dot when it changes.
        setColour(dot_, !status_.isEmpty() && statusColors_ ? statusColors_->visual(status_).accent
                                                             : QColor(Qt::transparent));
        // The pin is created the first time a row is pinned and then kept. It starts hidden
        // because place() decides whether it shows.
        if (pinned_ && !pin_) {
            pin_ = new PinMark(this);
            pin_->setVisible(false);
        }
        if (pin_) pin_->setProperty("color", theme_ ? theme_->primary() : QColor(Qt::black));
        applySurfaceColour();
    }
    place();
}

void SearchTileItem::applySurfaceColour()
{
    // With no theme the surface keeps the colours it has.
    if (!theme_) return;
    const double weight = hovered_ ? 0.5 : 0;
    const QColor low = theme_->surfaceContainerLow();
    // A fully transparent low container is treated as not given, and the plain surface is used.
    // Hovering moves the colour halfway toward the selection surface.
    const QColor target = mix(low.alphaF() > 0 ? low : theme_->surface(), theme_->tokens().strongSelectionSurface, weight);
    surface_->setProperty("borderColor", mix(theme_->outline(), theme_->primary(), weight));
    QColor shadow = hovered_ ? theme_->primary() : theme_->shadow();
    shadow.setAlphaF(hovered_ ? 0.10f : 0.05f);
    surface_->setProperty("shadowColor", shadow);
    // A refresh that leads to the same colour must not restart a fade that is already running
    // toward it.
    if (target == surfaceTarget_) return;
    const bool first = !surfaceTarget_.isValid();
    surfaceTarget_ = target;
    // The first colour is set directly, so a new tile doesn't fade in from the painter's own
    // default.
    if (first) {
        surface_->setProperty("color", target);
        return;
    }
    // The colour eases from where it stands toward its new target.
    if (!surfaceFade_) {
        surfaceFade_ = new QVariantAnimation(this);
        surfaceFade_->setDuration(180);
        surfaceFade_->setEasingCurve(QEasingCurve::OutCubic);
        surfaceFade_->setStartValue(0.0);
        surfaceFade_->setEndValue(1.0);
        connect(surfaceFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
            const double t = progress.toDouble();
            // The last step uses the target itself, so the fade ends on the exact colour and not
            // on a blended value.
            surface_->setProperty("color", t >= 1.0 ? surfaceTarget_ : mix(fadeFrom_, surfaceTarget_, t));
        });
    }
    // The order matters: the fade is stopped, the colour now showing becomes the new start, and
    // only then does it run again, because start() may deliver its first value at once. A pointer
    // that leaves halfway thus turns the colour back without a jump.
    surfaceFade_->stop();
    fadeFrom_ = surface_->property("color").value<QColor>();
    surfaceFade_->start();
}

void SearchTileItem::place()
{
    const bool tile = showsTile_;
    surface_->setVisible(tile);
    titleText_->setVisible(tile);
    previewText_->setVisible(tile);
    const bool showsTrailing = !trailingLabel_.isEmpty();
    dot_->setVisible(tile && !status_.isEmpty());
    trailingText_->setVisible(tile && showsTrailing);
    activityText_->setVisible(tile && hasMetadata_);
    priorityText_->setVisible(tile && hasMetadata_ && showPriorityNumber_);
    if (pin_) pin_->setVisible(tile && pinned_);
    // Bit 1 stands for the tile's handlers and bit 2 for its menu: 3 for a tile with a menu, 1
    // without, 0 for other rows. The handlers' properties are written only when this number
    // changes.
    const int handlers = (tile ? 1 : 0) | (tile && hasMenu_ ? 2 : 0);
    if (handlers != handlersEnabled_) {
        handlersEnabled_ = handlers;
        hoverHandler_->setProperty("enabled", tile);
        tapHandler_->setProperty("enabled", tile);
        menuTapHandler_->setProperty("enabled", tile && hasMenu_);
    }
    if (!tile) return;

    surface_->setSize(QSizeF(width() + 38, height() + 38));
    // Leaves 14 px on either side, so a tile 328 px wide has a row of 300.
    const double rowWidth = width() - 28;
    // The right column: the label above the activity and priority number,
    // each right-aligned; as wide as the wider of them, at most 45 % of the
    // row (it gives way before the title), the label elided beyond that.
    const double activityWidth = activityText_->implicitWidth();
    const double priorityWidth = priorityText_->implicitWidth();
    const double trailingImplicit = trailingText_->implicitWidth();
    // An activity 40 px wide with a priority number of 10 takes 40 + 6 + 10 = 56; without metadata
    // the width is zero.
    const double metadataWidth = hasMetadata_ ? activityWidth + (showPriorityNumber_ ? 6 + priorityWidth : 0) : 0;
    // In a row of 300 the limit is 135, so a label that wants 160 gets 135.
    const double trailingWidth =
        std::min(std::max(metadataWidth, showsTrailing ? trailingImplicit : 0.0), rowWidth * 0.45);
    // With a label 16 px high the metadata starts at 12 + 16 + 2 = 30; without a label it moves up
    // to 12.
    const double metadataTop =
        12 + (showsTrailing ? trailingText_->implicitHeight() + (hasMetadata_ ? 2 : 0) : 0);
    const double activityHeight = activityText_->implicitHeight();
    const double priorityHeight = priorityText_->implicitHeight();
    const double metadataHeight = std::max(activityHeight, showPriorityNumber_ ? priorityHeight : 0.0);

    // A status moves the title right by 18 px, which leaves the dot 10 px and a gap of 8.
    const double titleX = 14 + (status_.isEmpty() ? 0 : 18);
    titleText_->setX(titleX);
    // The 22 px for the pin are its 14 and a gap of 8. In a row of 300 with a status, a pin and a
    // column of 56, the title gets 300 - 18 - 22 - 64 = 196. It never falls below 1, however
    // narrow the tile.
    titleText_->setWidth(std::max(1.0, rowWidth - (titleX - 14) - (pinned_ ? 22 : 0)
                                           - (showsTrailing || hasMetadata_ ? trailingWidth + 8 : 0)));
    // A label narrower than the column keeps its own width, and its x is counted back from the
    // right edge: 40 px in a row of 300 starts at 274 and ends at 314.
    const double trailingShown = std::min(trailingImplicit, trailingWidth);
    trailingText_->setWidth(trailingShown);
    trailingText_->setPosition(QPointF(14 + rowWidth - trailingShown, 12));
    const double activityX = 14 + rowWidth - metadataWidth;
    // Activity and number are each centred in the height of the taller one, rounded to whole
    // pixels.
    activityText_->setPosition(QPointF(activityX, metadataTop + roundHalfUp((metadataHeight - activityHeight) / 2)));
    priorityText_->setPosition(QPointF(activityX + activityWidth + 6,
                                       metadataTop + roundHalfUp((metadataHeight - priorityHeight) / 2)));
    // Uses the row height handed to the tile, not the title's measured height, so the preview
    // doesn't shift when the title lays out differently.
    previewText_->setY(12 + titleRowHeight_ + 4);
    previewText_->setWidth(rowWidth);
    // Comes last because the pin's place depends on the title's x and width set above.
    placeMarks();
}

void SearchTileItem::placeMarks()
{
    // The title's heightChanged signal also leads here and can fire before the children are found,
    // when dot_ is still null.
    if (!complete_ || !showsTile_) return;
    const double titleHeight = titleText_->height();
    // The 10 is the dot's height. A title 17 px high gives (17 - 10) / 2 = 3.5, rounded up to 4,
    // so the dot sits at y = 16.
    dot_->setPosition(QPointF(14, 12 + roundHalfUp((titleHeight - 10) / 2)));
    if (pin_) {
        // With the title at 32 and 196 px wide the pin starts at 236 and ends at 250, 8 px short
        // of a column that starts at 258.
        pin_->setPosition(QPointF(titleText_->x() + titleText_->width() + 8, 12 + roundHalfUp((titleHeight - 14) / 2)));
    }
}

}  // namespace corvane
