/*
 * Derives the shortcut guide's contents, layout and colours, with the contents taken from the
 * binding table itself. buildShortcutGuideSections groups bindings into sections and rows and
 * turns one preferred activator of each into key tokens. Columns are then chosen from the section
 * count and width and filled by weight. The WorkspaceShortcutGuide methods wrap these results and
 * the hint texts in variants and strings, and keep no state between calls.
 */
#include "presentation/shortcuts/workspace_shortcut_guide.h"

#include "presentation/theme/app_theme_tokens.h"


#include <QtCore/QRegularExpression>
#include <QtGui/QKeySequence>

#include <algorithm>


namespace corvane {

namespace {

bool isApple(ShortcutPlatform platform)
{
    return platform == ShortcutPlatform::macos || platform == ShortcutPlatform::ios;
}

QString triggerToken(int key, ShortcutPlatform platform)
{
    switch (key) {
    case Qt::Key_Up: return QStringLiteral("↑");
    case Qt::Key_Down: return QStringLiteral("↓");
    case Qt::Key_Left: return QStringLiteral("←");
    case Qt::Key_Right: return QStringLiteral("→");
    case Qt::Key_Backspace: return isApple(platform) ? QStringLiteral("⌫") : QStringLiteral("Backspace");
    case Qt::Key_Escape: return QStringLiteral("Esc");
    default: break;
    }
    // Keys without a symbol above take Qt's portable name, which does not vary with the user's
    // language. A key with no name shows as KEY, so the token is never empty.
    const QString label = QKeySequence(key).toString(QKeySequence::PortableText);
    if (label.isEmpty()) return QStringLiteral("KEY");
    if (label.size() == 1) return label.toUpper();
    QStringList pieces = label.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Indexing the first character is valid because SkipEmptyParts leaves no empty piece.
    for (QString& piece : pieces) piece[0] = piece[0].toUpper();
    return pieces.join(QLatin1Char(' '));
}

// Picks the one activator to show for a chord bound with both Control and Meta: the first with
// meta on Apple platforms, the first with control elsewhere. If none has that flag the first
// activator is shown, and null means there are none. The pointer refers into the binding's own
// vector.
const SingleKeyActivator* preferredActivator(const WorkspaceShortcutBinding& binding, ShortcutPlatform platform)
{
    if (binding.activators.empty()) return nullptr;
    for (const SingleKeyActivator& activator : binding.activators) {
        if (isApple(platform) ? activator.meta : activator.control) return &activator;
    }
    return &binding.activators.front();
}

QColor orElse(const QColor& color, const QColor& fallback) { return color.isValid() ? color : fallback; }

}  // namespace

QVariantList WorkspaceShortcutGuideItem::chordList() const
{
    QVariantList list;
    for (const WorkspaceShortcutGuideChord& chord : chords) list.append(QVariant::fromValue(chord));
    return list;
}

QVariantList WorkspaceShortcutGuideSection::itemList() const
{
    QVariantList list;
    for (const WorkspaceShortcutGuideItem& item : items) list.append(QVariant::fromValue(item));
    return list;
}

// Modifiers come in a fixed order with the trigger last, so equal chords give equal token lists,
// which the duplicate check in buildShortcutGuideSections relies on. Control+Shift+K gives Ctrl,
// Shift, K on Linux.
QStringList shortcutGuideTokensForActivator(const SingleKeyActivator& activator, ShortcutPlatform platform)
{
    const bool apple = isApple(platform);
    QStringList tokens;
    if (activator.control) tokens << (apple ? QStringLiteral("⌃") : QStringLiteral("Ctrl"));
    if (activator.meta) tokens << (apple ? QStringLiteral("⌘") : QStringLiteral("Meta"));
    if (activator.alt) tokens << (apple ? QStringLiteral("⌥") : QStringLiteral("Alt"));
    if (activator.shift) tokens << (apple ? QStringLiteral("⇧") : QStringLiteral("Shift"));
    tokens << triggerToken(activator.trigger, platform);
    return tokens;
}

// Sections and rows appear in the order the table first mentions them, and bindings without
// metadata are left out. Rows merge by id only within one section, with the label of the first
// binding.
QList<WorkspaceShortcutGuideSection> buildShortcutGuideSections(const WorkspaceShortcutBindings& bindings,
                                                                ShortcutPlatform platform)
{
    struct ItemBuilder {
        WorkspaceShortcutGuideItem item;
        QStringList seenChords;
    };
    struct SectionBuilder {
        QString title;
        std::vector<ItemBuilder> items;
    };
    std::vector<SectionBuilder> sections;

    for (const WorkspaceShortcutBinding& binding : bindings) {
        if (!binding.guideMetadata) continue;
        const WorkspaceShortcutGuideMetadata& meta = *binding.guideMetadata;
        auto section = std::find_if(sections.begin(), sections.end(),
                                    [&](const SectionBuilder& s) { return s.title == meta.section; });
        // Inserting can move the vector's storage, so the iterator is taken anew from insert().
        if (section == sections.end()) section = sections.insert(sections.end(), SectionBuilder{meta.section, {}});
        auto item = std::find_if(section->items.begin(), section->items.end(),
                                 [&](const ItemBuilder& i) { return i.item.id == meta.id; });
        if (item == section->items.end()) {
            item = section->items.insert(section->items.end(), ItemBuilder{{meta.id, meta.label, {}, false}, {}});
        }
        // A merged row is enabled as soon as one of its bindings is; once it is, later predicates
        // are not called.
        if (!item->item.isEnabled) item->item.isEnabled = binding.isEnabled ? binding.isEnabled() : true;
        // A binding without activators still leaves its row in place, only without a chord from
        // it.
        if (const SingleKeyActivator* activator = preferredActivator(binding, platform)) {
            const QStringList tokens = shortcutGuideTokensForActivator(*activator, platform);
            const QString key = tokens.join(QLatin1Char('|'));
            // Bindings merged into one row may show the same chord, which is listed once.
            if (!item->seenChords.contains(key)) {
                item->seenChords << key;
                item->item.chords.append(WorkspaceShortcutGuideChord{tokens});
            }
        }
    }

    QList<WorkspaceShortcutGuideSection> result;
    for (SectionBuilder& section : sections) {
        WorkspaceShortcutGuideSection built{section.title, {}};
        for (ItemBuilder& item : section.items) built.items.append(std::move(item.item));
        result.append(std::move(built));
    }
    return result;
}

// The width limits apply only from two sections up. At width 1000, five sections get three columns
// but three sections get two; below 700 there is one.
int shortcutGuideColumnCount(int sectionCount, double width)
{
    if (sectionCount <= 1) return 1;
    if (width >= 980 && sectionCount > 3) return 3;
    if (width >= 700) return 2;
    return 1;
}

// Puts each section, in order, into the column that is lightest so far, the leftmost on a tie.
// Sections of 4, 2, 1 and 3 items weigh 5, 3, 2 and 4; in two columns they land as 0 and 3, then 1
// and 2. At least one column is returned, and columns beyond the section count stay empty.
std::vector<std::vector<int>> distributeSectionsIntoColumns(const QList<WorkspaceShortcutGuideSection>& sections,
                                                            int columns)
{
    std::vector<std::vector<int>> result(size_t(std::max(columns, 1)));
    std::vector<int> weights(result.size(), 0);
    for (int index = 0; index < sections.size(); ++index) {
        const auto lightest = std::min_element(weights.begin(), weights.end()) - weights.begin();
        result[size_t(lightest)].push_back(index);
        // The extra 1 counts the section itself, so even one without items adds weight.
        weights[size_t(lightest)] += int(sections[index].items.size()) + 1;
    }
    return result;
}

WorkspaceShortcutGuideStyle WorkspaceShortcutGuideStyle::forThemeSurface(const AppThemeData& theme)
{
    const material::ColorScheme& scheme = theme.colorScheme;
    const bool dark = theme.brightness == Brightness::dark;
    // Strength of the primary tint on the keycaps. The bottom gets 0.55 of it, 0.066 in dark
    // themes against 0.12 at the top, which gives the cap a slight gradient.
    const double a = dark ? 0.12 : 0.07;
    WorkspaceShortcutGuideStyle style;
    style.labelColor = scheme.onSurface;
    style.mutedColor = orElse(scheme.onSurfaceVariant, scheme.onSurface);
    style.keycapTopColor =
        alphaBlend(withOpacity(scheme.primary, a), orElse(scheme.surfaceContainerHighest, scheme.surface));
    style.keycapBottomColor =
        alphaBlend(withOpacity(scheme.primary, 0.55 * a), orElse(scheme.surfaceContainerHigh, scheme.surface));
    style.keycapBorderColor = alphaBlend(withOpacity(scheme.primary, 0.12), orElse(scheme.outlineVariant, scheme.onBackground));
    style.keycapShadowColor = withOpacity(orElse(scheme.shadow, QColor(Qt::black)), dark ? 0.22 : 0.10);
    return style;
}

// Fixed colours that do not depend on the theme. The last one goes through fromRgba because the
// plain QColor constructor ignores alpha; 0x66 is 40 percent black.
WorkspaceShortcutGuideStyle WorkspaceShortcutGuideStyle::overlayDark()
{
    return {QColor(0xF1F2F4), QColor(0x9BA2AC), QColor(0x373C44), QColor(0x292D34), QColor(0x5B626C),
            QColor::fromRgba(0x66000000)};
}

QString WorkspaceShortcutGuide::modifierKeycap() const
{
    return isApple(currentShortcutPlatform()) ? QStringLiteral("⌘") : modifierLabel();
}

QString WorkspaceShortcutGuide::holdHint() const
{
    return QStringLiteral("Double-tap and hold ") + modifierLabel() + QStringLiteral(" to keep this list open");
}

QString WorkspaceShortcutGuide::releaseHint() const
{
    return QStringLiteral("Release ") + modifierLabel() + QStringLiteral(" to close");
}

WorkspaceShortcutGuideStyle WorkspaceShortcutGuide::forThemeSurface(AppThemeState* theme) const
{
    // Without a theme state the colours come from a default-constructed AppThemeData.
    return WorkspaceShortcutGuideStyle::forThemeSurface(theme ? theme->theme() : AppThemeData());
}

QVariantList WorkspaceShortcutGuide::columns(const QVariantList& sections, double width) const
{
    QList<WorkspaceShortcutGuideSection> typed;
    for (const QVariant& section : sections) typed.append(section.value<WorkspaceShortcutGuideSection>());
    QVariantList result;
    for (const std::vector<int>& column : distributeSectionsIntoColumns(typed, shortcutGuideColumnCount(int(typed.size()), width))) {
        QVariantList list;
        // The typed copies serve only for weighing; the caller's own variants are returned, which
        // works because both lists share their indices.
        for (int index : column) list.append(sections.at(index));
        // The explicit QVariant keeps the column as one nested element; appending the list
        // directly would flatten all columns into one.
        result.append(QVariant(list));
    }
    return result;
}

// One chord holding the same token twice, which stands for the double tap.
QVariantList WorkspaceShortcutGuide::doubleTapChords() const
{
    const QString token = isApple(currentShortcutPlatform()) ? QStringLiteral("⌘") : QStringLiteral("Ctrl");
    return {QVariant::fromValue(WorkspaceShortcutGuideChord{{token, token}})};
}

}  // namespace corvane
