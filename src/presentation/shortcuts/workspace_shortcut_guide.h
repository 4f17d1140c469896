// What the shortcut guide shows: a table's bindings grouped by section into
// rows with the chords this platform displays, the columns the sections
// fall into at a width, and the colours of a row.
#pragma once

#include "presentation/shortcuts/workspace_shortcut_binding.h"
#include "presentation/theme/app_theme_data.h"
#include "presentation/theme/app_theme_state.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

namespace corvane {


struct WorkspaceShortcutGuideChord {
    Q_GADGET
    QML_VALUE_TYPE(workspaceShortcutGuideChord)
    Q_PROPERTY(QStringList tokens MEMBER tokens)
public:
    QStringList tokens;  // display order
    bool operator==(const WorkspaceShortcutGuideChord&) const = default;
};

struct WorkspaceShortcutGuideItem {
    Q_GADGET
    QML_VALUE_TYPE(workspaceShortcutGuideItem)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QVariantList chords READ chordList)
    Q_PROPERTY(bool isEnabled MEMBER isEnabled)
public:
    QString id;
    QString label;
    QList<WorkspaceShortcutGuideChord> chords;
    bool isEnabled = false;

    QVariantList chordList() const;
    bool operator==(const WorkspaceShortcutGuideItem&) const = default;
};

struct WorkspaceShortcutGuideSection {
    Q_GADGET
    QML_VALUE_TYPE(workspaceShortcutGuideSection)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QVariantList items READ itemList)
public:
    QString title;
    QList<WorkspaceShortcutGuideItem> items;

    QVariantList itemList() const;
    bool operator==(const WorkspaceShortcutGuideSection&) const = default;
};

struct WorkspaceShortcutGuideStyle {
    Q_GADGET
    QML_VALUE_TYPE(workspaceShortcutGuideStyle)
    Q_PROPERTY(QColor labelColor MEMBER labelColor)
    Q_PROPERTY(QColor mutedColor MEMBER mutedColor)
    Q_PROPERTY(QColor keycapTopColor MEMBER keycapTopColor)
    Q_PROPERTY(QColor keycapBottomColor MEMBER keycapBottomColor)
    Q_PROPERTY(QColor keycapBorderColor MEMBER keycapBorderColor)
    Q_PROPERTY(QColor keycapShadowColor MEMBER keycapShadowColor)
public:
    QColor labelColor, mutedColor, keycapTopColor, keycapBottomColor, keycapBorderColor, keycapShadowColor;

    // Rows drawn on the theme's ordinary surfaces.
    static WorkspaceShortcutGuideStyle forThemeSurface(const AppThemeData& theme);
    // The overlay's fixed dark rows, whatever the theme.
    static WorkspaceShortcutGuideStyle overlayDark();
    bool operator==(const WorkspaceShortcutGuideStyle&) const = default;
};

// Sections in first-seen order, items merged by guide id; enabled flags are
// asked now.
QList<WorkspaceShortcutGuideSection> buildShortcutGuideSections(const WorkspaceShortcutBindings& bindings,
                                                                ShortcutPlatform platform);

// The tokens of one chord ("Ctrl", "Shift", "K").
QStringList shortcutGuideTokensForActivator(const SingleKeyActivator& activator, ShortcutPlatform platform);

int shortcutGuideColumnCount(int sectionCount, double width);
// Section indices per column: each section joins the lightest column
// (leftmost on a tie), which then weighs its item count plus one more.
std::vector<std::vector<int>> distributeSectionsIntoColumns(const QList<WorkspaceShortcutGuideSection>& sections,
                                                            int columns);

// Texts, styles and layout for the guide's views.
class WorkspaceShortcutGuide : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString modifierLabel READ modifierLabel CONSTANT)
    Q_PROPERTY(QString modifierKeycap READ modifierKeycap CONSTANT)
    Q_PROPERTY(QString holdHint READ holdHint CONSTANT)
    Q_PROPERTY(QString releaseHint READ releaseHint CONSTANT)
    Q_PROPERTY(corvane::WorkspaceShortcutGuideStyle overlayStyle READ overlayStyle CONSTANT)

public:
    explicit WorkspaceShortcutGuide(QObject* parent = nullptr) : QObject(parent) {}

    QString modifierLabel() const { return primaryShortcutModifierLabel(currentShortcutPlatform()); }
    // The header's key: the command-key symbol where that key exists
    // (macOS, iOS), the modifier's name elsewhere.
    QString modifierKeycap() const;
    QString holdHint() const;
    QString releaseHint() const;
    WorkspaceShortcutGuideStyle overlayStyle() const { return WorkspaceShortcutGuideStyle::overlayDark(); }

    Q_INVOKABLE corvane::WorkspaceShortcutGuideStyle forThemeSurface(corvane::AppThemeState* theme) const;
    // The sections per column at this width: a list of lists of sections.
    Q_INVOKABLE QVariantList columns(const QVariantList& sections, double width) const;
    Q_INVOKABLE double columnSpacing(int columnCount) const { return columnCount >= 3 ? 16 : 12; }
    // The empty-workspace hint's one chord: the primary key twice.
    Q_INVOKABLE QVariantList doubleTapChords() const;
};

}  // namespace corvane
