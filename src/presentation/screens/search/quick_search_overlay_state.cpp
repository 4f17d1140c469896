/*
 * Puts a search service and a theme into a form QML can bind to. Reads go straight to the service
 * and nothing of its state is copied, so one changed signal passed on from it refreshes every
 * bound value but the colours. The palette is the exception: it is held here and worked out again
 * when the theme changes. User actions travel the other way, from the invokable methods and
 * handleKey() to the service.
 */
#include "presentation/screens/search/quick_search_overlay_state.h"

#include "application/services/text_editing_controller.h"
#include "application/services/workspace_quick_search_service.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"

#include <QtCore/QVariantMap>

#include <algorithm>

namespace corvane {

namespace {

// Without a theme state the catalogue's vibing theme supplies the colours, so a palette can be
// resolved either way.
const AppThemeData& themeData(AppThemeState* theme)
{
    return theme ? theme->theme() : AppThemeCatalog::of(AppThemeId::vibing).themeData;
}

}  // namespace

QuickSearchOverlayState::QuickSearchOverlayState(WorkspaceQuickSearchService& service, AppThemeState* theme,
                                                 QObject* parent)
    : QObject(parent), service_(&service), theme_(theme), palette_(QuickSearchOverlayPalette::resolve(themeData(theme)))
{
    connect(service_, &WorkspaceQuickSearchService::changed, this, &QuickSearchOverlayState::changed);
    if (theme_) {
        connect(theme_, &AppThemeState::changed, this, [this] {
            // The palette is replaced before the signal goes out, because QML calls colors() again
            // in answer to it.
            palette_ = QuickSearchOverlayPalette::resolve(themeData(theme_));
            emit paletteChanged();
        });
    }
}

QuickSearchOverlayState::~QuickSearchOverlayState()
{
    dispose();
}

void QuickSearchOverlayState::dispose()
{
    // The first call uses both the service and the theme, so they must still exist then. The
    // destructor calls this too, and after an earlier dispose() it returns here without touching
    // either.
    if (disposed_) {
        return;
    }
    disposed_ = true;
    // Removes every connection from the service to this object, including the forwarded changed
    // signal.
    service_->disconnect(this);
    if (theme_) {
        theme_->disconnect(this);
    }
}

bool QuickSearchOverlayState::visible() const
{
    return service_->isVisible();
}

QString QuickSearchOverlayState::query() const
{
    return service_->queryController()->text();
}

bool QuickSearchOverlayState::hasQuery() const
{
    return service_->hasQuery();
}

bool QuickSearchOverlayState::caseSensitive() const
{
    return service_->isCaseSensitive();
}

bool QuickSearchOverlayState::wholeWord() const
{
    return service_->isWholeWord();
}

bool QuickSearchOverlayState::regex() const
{
    return service_->isRegexMode();
}

QString QuickSearchOverlayState::counterText() const
{
    // The order decides what shows: an error hides the count, and an empty query is told apart
    // from one that found nothing.
    if (service_->errorText()) {
        return *service_->errorText();
    }
    if (!service_->hasQuery()) {
        return QStringLiteral("Type to search");
    }
    const int count = service_->matchCount();
    if (count == 0) {
        return QStringLiteral("No matches");
    }
    // The active index counts from zero, so index 2 of 12 matches reads "3 of 12".
    return QString::number(service_->activeMatchListIndexInt() + 1) + QStringLiteral(" of ") + QString::number(count);
}

bool QuickSearchOverlayState::counterIsError() const
{
    return service_->errorText().has_value();
}

bool QuickSearchOverlayState::canStep() const
{
    return service_->matchCount() > 1;
}

QVariantMap QuickSearchOverlayState::colors() const
{
    const QuickSearchOverlayPalette& p = palette_;
    // The keys are the names QML looks up, so a renamed key must be renamed there as well. The two
    // shadow entries rely on resolve() having filled panelShadows with two elements.
    return {
        {QStringLiteral("gradientStart"), p.glow.gradientStart},
        {QStringLiteral("gradientEnd"), p.glow.gradientEnd},
        {QStringLiteral("glow"), p.glow.glow},
        {QStringLiteral("panelGradientStart"), p.panelGradientStart},
        {QStringLiteral("panelGradientEnd"), p.panelGradientEnd},
        {QStringLiteral("panelBorder"), p.panelBorder},
        {QStringLiteral("badgeForeground"), p.badgeForeground},
        {QStringLiteral("hintFill"), p.hintFill},
        {QStringLiteral("hintBorder"), p.hintBorder},
        {QStringLiteral("hintText"), p.hintText},
        {QStringLiteral("counterFill"), p.counterFill},
        {QStringLiteral("counterBorder"), p.counterBorder},
        {QStringLiteral("counterText"), p.counterText},
        {QStringLiteral("fieldFill"), p.fieldFill},
        {QStringLiteral("fieldIcon"), p.fieldIcon},
        {QStringLiteral("toolbarFill"), p.toolbarFill},
        {QStringLiteral("toolbarBorder"), p.toolbarBorder},
        {QStringLiteral("toolbarForeground"), p.toolbarForeground},
        {QStringLiteral("errorFill"), p.errorFill},
        {QStringLiteral("errorBorder"), p.errorBorder},
        {QStringLiteral("errorText"), p.errorText},
        {QStringLiteral("shadow1"), p.panelShadows[0].color},
        {QStringLiteral("shadow2"), p.panelShadows[1].color},
    };
}

double QuickSearchOverlayState::fieldWidth(double windowWidth)
{
    // A window of 300 gives 252; one of 200 would give 152 and is raised to 180, and one of 1000
    // is held at 360.
    return std::clamp(windowWidth - 48, kFieldMinWidth, kFieldMaxWidth);
}

void QuickSearchOverlayState::setQueryText(const QString& text)
{
    // Equal text is not written again, so a field that reports back the text it was just given
    // sets off no further change.
    if (!disposed_ && text != service_->queryController()->text()) {
        service_->queryController()->setText(text);
    }
}

void QuickSearchOverlayState::clearQuery()
{
    setQueryText(QString());
}

void QuickSearchOverlayState::toggleCaseSensitive()
{
    service_->toggleCaseSensitiveMode();
}

void QuickSearchOverlayState::toggleWholeWord()
{
    // Whole-word matching can't be switched while the query is a regular expression; the call then
    // does nothing.
    if (!regex()) {
        service_->toggleWholeWordMode();
    }
}

void QuickSearchOverlayState::toggleRegex()
{
    service_->toggleRegexMode();
}

void QuickSearchOverlayState::previousMatch()
{
    service_->previousMatch();
}

void QuickSearchOverlayState::nextMatch()
{
    service_->nextMatch();
}

void QuickSearchOverlayState::close()
{
    service_->close();
}

bool QuickSearchOverlayState::handleKey(int key, int modifiers, bool autoRepeat)
{
    // A held key acts once: its repeats are reported as not handled, so holding Enter doesn't race
    // through the matches.
    if (disposed_ || autoRepeat) {
        return false;
    }
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    // Key_Enter is the keypad's key. Only the Shift bit is tested, so other modifiers held with it
    // make no difference.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        (modifiers & Qt::ShiftModifier) ? previousMatch() : nextMatch();
        return true;
    }
    return false;
}

}  // namespace corvane
