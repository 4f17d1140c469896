// What the quick-search overlay shows of the quick-search service: its
// texts, the counter ("3 of 12", "No matches", "Type to search" or the
// pattern's error), the buttons' states, the colours worked out from the
// theme, and its keys (Enter, Shift+Enter and Escape on key-down only).
#pragma once

#include "presentation/screens/search/search_field_palette.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

#include <functional>

namespace corvane {

class AppThemeState;
class WorkspaceQuickSearchService;

class QuickSearchOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the screen's quick search")
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY changed)
    Q_PROPERTY(bool caseSensitive READ caseSensitive NOTIFY changed)
    Q_PROPERTY(bool wholeWord READ wholeWord NOTIFY changed)
    Q_PROPERTY(bool regex READ regex NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(bool counterIsError READ counterIsError NOTIFY changed)
    // Previous and next need more than one match.
    Q_PROPERTY(bool canStep READ canStep NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText CONSTANT)
    Q_PROPERTY(QString escapeHint READ escapeHint CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString previousTooltip READ previousTooltip CONSTANT)
    Q_PROPERTY(QString nextTooltip READ nextTooltip CONSTANT)
    Q_PROPERTY(QString closeTooltip READ closeTooltip CONSTANT)
    Q_PROPERTY(QString clearTooltip READ clearTooltip CONSTANT)
    Q_PROPERTY(QString caseSensitiveTooltip READ caseSensitiveTooltip CONSTANT)
    Q_PROPERTY(QString wholeWordTooltip READ wholeWordTooltip CONSTANT)
    Q_PROPERTY(QString regexTooltip READ regexTooltip CONSTANT)
    // The palette by name (panelGradientStart, counterFill, ...).
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY paletteChanged)

public:
    static constexpr double kMargin = 12;
    static constexpr double kFieldMinWidth = 180;
    static constexpr double kFieldMaxWidth = 360;

    QuickSearchOverlayState(WorkspaceQuickSearchService& service, AppThemeState* theme, QObject* parent = nullptr);
    ~QuickSearchOverlayState() override;

    bool visible() const;
    QString query() const;
    bool hasQuery() const;
    bool caseSensitive() const;
    bool wholeWord() const;
    bool regex() const;
    QString counterText() const;
    bool counterIsError() const;
    bool canStep() const;
    QString badgeText() const { return QStringLiteral("Quick search active"); }
    QString escapeHint() const { return QStringLiteral("Esc to close"); }
    QString hint() const { return QStringLiteral("Quick search"); }
    QString previousTooltip() const { return QStringLiteral("Previous quick search match"); }
    QString nextTooltip() const { return QStringLiteral("Next quick search match"); }
    QString closeTooltip() const { return QStringLiteral("Close quick search"); }
    QString clearTooltip() const { return QStringLiteral("Clear search query"); }
    QString caseSensitiveTooltip() const { return QStringLiteral("Case sensitive search"); }
    QString wholeWordTooltip() const { return QStringLiteral("Whole word search"); }
    QString regexTooltip() const { return QStringLiteral("Regular expression search"); }
    QVariantMap colors() const;
    const QuickSearchOverlayPalette& palette() const { return palette_; }

    // The panel's width and its field's for a window width.
    Q_INVOKABLE static double panelMaxWidth(double windowWidth) { return std::max(0.0, windowWidth - 24); }
    Q_INVOKABLE static double fieldWidth(double windowWidth);

    Q_INVOKABLE void setQueryText(const QString& text);
    Q_INVOKABLE void clearQuery();
    Q_INVOKABLE void toggleCaseSensitive();
    Q_INVOKABLE void toggleWholeWord();
    Q_INVOKABLE void toggleRegex();
    Q_INVOKABLE void previousMatch();
    Q_INVOKABLE void nextMatch();
    Q_INVOKABLE void close();
    // The field's own keys: true when the key was handled here.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat);

    // The workspace's chords that win over the field's own line editing.
    void setWorkspaceChordHandler(std::function<bool(int key, int modifiers)> handler)
    {
        chordHandler_ = std::move(handler);
    }
    // The field's key handler asks first; true when the workspace took the key.
    Q_INVOKABLE bool offerWorkspaceChord(int key, int modifiers)
    {
        return chordHandler_ && chordHandler_(key, modifiers);
    }

    void dispose();

signals:
    void changed();
    void paletteChanged();

private:
    std::function<bool(int key, int modifiers)> chordHandler_;
    WorkspaceQuickSearchService* service_;
    AppThemeState* theme_;
    QuickSearchOverlayPalette palette_;
    bool disposed_ = false;
};

}  // namespace corvane
