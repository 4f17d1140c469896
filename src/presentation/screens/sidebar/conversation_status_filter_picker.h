// The sidebar's task status filter: the quick-action button that shows
// whether every status is listed and opens the menu of quick choices and
// status rows, the screen's handle that opens it from the keyboard, and the
// menu's own state. The menu works on a copy of the filter taken when it
// opens and hands every change to the picker at once, so the list behind
// it follows while it is open.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "domain/models/conversation_status_filter.h"
#include "presentation/theme/app_theme_data.h"
#include "presentation/widgets/anchored_dropdown_menu.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtQuick/QQuickItem>

#include <functional>

namespace corvane {

class AppThemeState;
class ConversationStatusFilterPicker;

// One quick choice of the menu: "All", "In progress", "Completed", then one per status.
struct ConversationStatusFilterShortcut {
    QString id;
    QString label;
    QStringList statuses;

    static const QList<ConversationStatusFilterShortcut>& options();
    static ConversationStatusFilterShortcut forStatus(const QString& status);
    // The filter of exactly these statuses.
    ConversationStatusFilter apply(const ConversationStatusFilter& filter) const;
    // The filter selects exactly these statuses.
    bool isActive(const ConversationStatusFilter& filter) const;
};

// "Filter by task status", or with the selected statuses in parentheses while it narrows.
QString conversationStatusFilterTooltip(const ConversationStatusFilter& filter);

// The quick choices laid out in runs of the menu's inner width, as the menu
// draws them: each chip's width, its height and the section's height.
struct StatusFilterShortcutLayout {
    QList<double> chipWidths;
    double chipHeight = 0;
    int runs = 0;
    double sectionHeight = 0;
};
StatusFilterShortcutLayout layOutStatusFilterShortcuts(const TextStyle& chipStyle, double textScale = 1.0);

// The screen's handle: the keyboard opens and closes the menu through it.
// A request made while no picker exists waits for the next one, which
// opens the menu once it has been laid out (before that it has no box to
// anchor to); asking again while a request waits cancels it.
class ConversationStatusFilterPickerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")

public:
    explicit ConversationStatusFilterPickerController(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void toggleMenu();
    void attach(ConversationStatusFilterPicker* picker);
    void detach(ConversationStatusFilterPicker* picker);

    bool pendingOpenRequest() const { return pendingOpenRequest_; }
    bool pendingFocusFirstOption() const { return pendingFocusFirstOption_; }

private:
    ConversationStatusFilterPicker* picker_ = nullptr;
    bool pendingOpenRequest_ = false;
    bool pendingFocusFirstOption_ = false;
};

// The open menu: its copy of the filter, the quick choices and the rows.
class StatusFilterMenuRequest : public corvane::AnchoredDropdownRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the status filter picker")
    Q_PROPERTY(QStringList selectedStatuses READ selectedStatuses NOTIFY selectionChanged)
    // id, label, width and active of each quick choice, in order.
    Q_PROPERTY(QVariantList shortcuts READ shortcuts NOTIFY selectionChanged)
    Q_PROPERTY(QStringList statuses READ statuses CONSTANT)
    Q_PROPERTY(bool focusFirstOption READ focusFirstOption CONSTANT)
    Q_PROPERTY(QFont chipFont READ chipFont CONSTANT)
    Q_PROPERTY(QFont activeChipFont READ activeChipFont CONSTANT)
    Q_PROPERTY(double chipHeight READ chipHeight CONSTANT)

public:
    using ChangeCallback = std::function<void(const ConversationStatusFilter&)>;
    struct Options {
        QRectF anchor{};
        ConversationStatusFilter filter = ConversationStatusFilter::all();
        TextStyle chipStyle{};
        bool focusFirstOption = false;
        QQmlComponent* content = nullptr;
        ChangeCallback onChanged{};
    };

    static inline const QString kMenuKey = QStringLiteral("conversationStatusFilterMenu");
    static inline const QString kBarrierLabel = QStringLiteral("Task status filter menu");

    explicit StatusFilterMenuRequest(Options options);

    QStringList selectedStatuses() const { return selected_.selectedStatuses(); }
    QVariantList shortcuts() const;
    QStringList statuses() const;
    bool focusFirstOption() const { return focusFirstOption_; }
    QFont chipFont() const { return chipFont_; }
    QFont activeChipFont() const;
    double chipHeight() const { return layout_.chipHeight; }
    double shortcutSectionHeight() const { return layout_.sectionHeight; }

    QRectF cardRect(double windowWidth, double windowHeight) const override;

    // A row: the status joins or leaves the selection (the last one stays); the menu stays open.
    Q_INVOKABLE void toggleStatus(const QString& status);
    // A quick choice: its statuses become the selection, then the menu closes.
    Q_INVOKABLE void applyShortcut(const QString& shortcutId);
    // Escape and the chord that opens the menu close it.
    Q_INVOKABLE bool isCloseKey(int key, int modifiers) const;

signals:
    void selectionChanged();

private:
    void updateFilter(const ConversationStatusFilter& filter);

    QRectF anchor_;
    ConversationStatusFilter selected_;
    QFont chipFont_;
    StatusFilterShortcutLayout layout_;
    bool focusFirstOption_ = false;
    ChangeCallback onChanged_;
};

// The quick-action button itself. Its content (the glyph, the arrow, the
// button's surface) is drawn by the view; this item knows its box, opens
// the menu anchored to it and attaches to its controller while it exists.
class ConversationStatusFilterPicker : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::ConversationStatusFilterPickerController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(corvane::WorkspaceMenuHost* menus READ menus WRITE setMenus NOTIFY menusChanged)
    Q_PROPERTY(corvane::AppThemeState* theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QStringList selectedStatuses READ selectedStatuses WRITE setSelectedStatuses NOTIFY filterChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)
    // Not every status is selected.
    Q_PROPERTY(bool narrows READ narrows NOTIFY filterChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY filterChanged)
    // The five statuses in canonical order, for the ring's colours.
    Q_PROPERTY(QStringList allStatuses READ allStatuses CONSTANT)

public:
    explicit ConversationStatusFilterPicker(QQuickItem* parent = nullptr);
    ~ConversationStatusFilterPicker() override;

    ConversationStatusFilterPickerController* controller() const { return controller_; }
    void setController(ConversationStatusFilterPickerController* controller);
    WorkspaceMenuHost* menus() const { return menus_; }
    void setMenus(WorkspaceMenuHost* menus);
    AppThemeState* theme() const { return theme_; }
    void setTheme(AppThemeState* theme);
    QStringList selectedStatuses() const { return filter_.selectedStatuses(); }
    void setSelectedStatuses(const QStringList& statuses);
    const ConversationStatusFilter& filter() const { return filter_; }
    bool menuOpen() const { return menuOpen_; }
    bool narrows() const { return filter_ != ConversationStatusFilter::all(); }
    QString tooltip() const { return conversationStatusFilterTooltip(filter_); }
    QStringList allStatuses() const;
    // The box the menu anchors to, in window coordinates; empty before the first layout.
    QRectF anchorRect() const;

    // A tap opens the menu with nothing focused; the keyboard focuses "All".
    Q_INVOKABLE void openMenu() { showMenu(false); }
    void showMenu(bool focusFirstOption);
    QCoro::Task<> showFilterMenu(bool focusFirstOption);
    void dismissFilterMenu();
    // A request kept while no picker existed: opened once this one is laid out.
    void replayOpenRequest(bool focusFirstOption);

signals:
    void controllerChanged();
    void menusChanged();
    void themeChanged();
    void filterChanged();
    void menuOpenChanged();
    // A choice in the menu: the new selection.
    void statusFilterChosen(const QStringList& statuses);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    bool isLaidOut() const;
    void replayWhenLaidOut();
    QQmlComponent* menuComponent();
    void setMenuOpen(bool open);

    QPointer<ConversationStatusFilterPickerController> controller_;
    QPointer<WorkspaceMenuHost> menus_;
    AppThemeState* theme_ = nullptr;  // the app's, outlives every view
    ConversationStatusFilter filter_ = ConversationStatusFilter::all();
    bool menuOpen_ = false;
    std::optional<bool> replayFocusFirstOption_;
    bool replayScheduled_ = false;
    QQmlComponent* component_ = nullptr;
    QPointer<WorkspaceMenuRequest> openRequest_;
    LifetimeGuard guard_;
};

}  // namespace corvane
