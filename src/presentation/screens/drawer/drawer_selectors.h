// The drawer's theme and wallpaper rows, and the screen's handles that
// open their menus from the keyboard. A row knows its box and opens its
// menu anchored to it; the drawer may still be sliding in when that
// happens, so the box is taken where the row will stand once the drawer
// is open (slideOffset is the distance it still has to slide left).
//
// A request made while no row exists waits in the handle; the next row
// replays it once it has been laid out (before that it has no box and the
// request would be lost). A row that goes before it could hands the request
// back to the handle.
#pragma once

#include "core/utils/lifetime_guard.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtQml/QQmlComponent>
#include <QtQuick/QQuickItem>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class AppBackgroundImageController;
class AppThemeController;
class DrawerSelectorTile;
class WorkspaceMenuHost;

class DrawerSelectorController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")

public:
    explicit DrawerSelectorController(WorkspaceMenuHost* menus, QObject* parent = nullptr);

    // Opens the row's menu with the focus on its first entry: now when a
    // row is attached, else once one is.
    Q_INVOKABLE void openMenu();
    void attach(DrawerSelectorTile* tile);
    // Only the row that is attached detaches. A request the row had taken
    // but not opened yet goes to the attached row, else waits for the next.
    void detach(DrawerSelectorTile* tile, std::optional<bool> unopenedRequest = std::nullopt);

    DrawerSelectorTile* attachedTile() const { return tile_; }
    bool pendingOpenRequest() const { return pendingOpenRequest_; }
    bool pendingFocusFirstOption() const { return pendingFocusFirstOption_; }
    WorkspaceMenuHost* menus() const { return menus_; }

private:
    QPointer<WorkspaceMenuHost> menus_;
    QPointer<DrawerSelectorTile> tile_;
    bool pendingOpenRequest_ = false;
    bool pendingFocusFirstOption_ = false;
};

class DrawerThemeSelectorController : public corvane::DrawerSelectorController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")

public:
    // Both must outlive the controller.
    DrawerThemeSelectorController(AppThemeController& themes, WorkspaceMenuHost* menus, QObject* parent = nullptr);
    AppThemeController& themes() const { return themes_; }

private:
    AppThemeController& themes_;
};

class DrawerBackgroundImageSelectorController : public corvane::DrawerSelectorController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")

public:
    DrawerBackgroundImageSelectorController(AppBackgroundImageController& images, WorkspaceMenuHost* menus,
                                            QObject* parent = nullptr);
    AppBackgroundImageController& images() const { return images_; }

private:
    AppBackgroundImageController& images_;
};

// What both rows share: the box, the attachment and the replay.
class DrawerSelectorTile : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double slideOffset READ slideOffset WRITE setSlideOffset NOTIFY slideOffsetChanged)

public:
    explicit DrawerSelectorTile(QQuickItem* parent = nullptr);
    ~DrawerSelectorTile() override;

    double slideOffset() const { return slideOffset_; }
    void setSlideOffset(double offset);

    // The row's box in window coordinates where it stands once the drawer
    // is open; empty before the row's first layout.
    QRectF anchorRect() const;
    // A tap: the menu with its current choice focused.
    Q_INVOKABLE void openMenu() { showMenu(false); }
    void showMenu(bool focusFirstOption);
    void replayOpenRequest(bool focusFirstOption);
    virtual QCoro::Task<> showSelectorMenu(bool focusFirstOption) = 0;

signals:
    void slideOffsetChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void switchController(DrawerSelectorController* old, DrawerSelectorController* next);
    virtual DrawerSelectorController* selector() const = 0;
    bool isLaidOut() const;

    LifetimeGuard guard_;

private:
    void replayWhenLaidOut();

    double slideOffset_ = 0;
    QPointer<DrawerSelectorController> attachedTo_;
    std::optional<bool> replayFocusFirstOption_;
    bool replayScheduled_ = false;
};

class DrawerThemeSelectorTile : public corvane::DrawerSelectorTile {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::DrawerThemeSelectorController* controller READ controller WRITE setController NOTIFY controllerChanged)
    // The theme menu's row view.
    Q_PROPERTY(QQmlComponent* menuRow READ menuRow WRITE setMenuRow NOTIFY menuRowChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY selectionChanged)
    // The active theme's own colours, for its swatch in the chip.
    Q_PROPERTY(QColor swatchSurface READ swatchSurface NOTIFY selectionChanged)
    Q_PROPERTY(QColor swatchPrimary READ swatchPrimary NOTIFY selectionChanged)
    Q_PROPERTY(QColor swatchContainer READ swatchContainer NOTIFY selectionChanged)
    Q_PROPERTY(QColor swatchOutline READ swatchOutline NOTIFY selectionChanged)

public:
    static inline const QString kMenuKey = QStringLiteral("drawerThemeMenu");
    static inline const QString kBarrierLabel = QStringLiteral("Theme menu");
    static constexpr double kMenuWidth = 236;
    static constexpr double kItemHeight = 40;

    explicit DrawerThemeSelectorTile(QQuickItem* parent = nullptr);

    DrawerThemeSelectorController* controller() const { return controller_; }
    void setController(DrawerThemeSelectorController* controller);
    QQmlComponent* menuRow() const { return menuRow_; }
    void setMenuRow(QQmlComponent* row);
    QString title() const { return QStringLiteral("Theme"); }
    QString subtitle() const;
    QColor swatchSurface() const;
    QColor swatchPrimary() const;
    QColor swatchContainer() const;
    QColor swatchOutline() const;

    QCoro::Task<> showSelectorMenu(bool focusFirstOption) override;

signals:
    void controllerChanged();
    void menuRowChanged();
    void selectionChanged();

protected:
    DrawerSelectorController* selector() const override { return controller_; }

private:
    QPointer<DrawerThemeSelectorController> controller_;
    QPointer<QQmlComponent> menuRow_;
    QMetaObject::Connection follow_;
};

class DrawerBackgroundImageSelectorTile : public corvane::DrawerSelectorTile {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::DrawerBackgroundImageSelectorController* controller READ controller WRITE setController NOTIFY controllerChanged)
    // The wallpaper menu's content view.
    Q_PROPERTY(QQmlComponent* menuContent READ menuContent WRITE setMenuContent NOTIFY menuContentChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY selectionChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY selectionChanged)
    // The selected wallpaper's thumbnail; empty without one.
    Q_PROPERTY(QString thumbnailSource READ thumbnailSource NOTIFY selectionChanged)

public:
    static inline const QString kMenuKey = QStringLiteral("drawerBackgroundImageMenu");
    static inline const QString kBarrierLabel = QStringLiteral("Background image menu");
    static constexpr double kMenuWidth = 292;
    static constexpr double kMenuHeight = 420;

    explicit DrawerBackgroundImageSelectorTile(QQuickItem* parent = nullptr);

    DrawerBackgroundImageSelectorController* controller() const { return controller_; }
    void setController(DrawerBackgroundImageSelectorController* controller);
    QQmlComponent* menuContent() const { return menuContent_; }
    void setMenuContent(QQmlComponent* content);
    QString title() const { return QStringLiteral("Background image"); }
    QString subtitle() const;
    bool hasImage() const;
    QString thumbnailSource() const;

    QCoro::Task<> showSelectorMenu(bool focusFirstOption) override;

signals:
    void controllerChanged();
    void menuContentChanged();
    void selectionChanged();

protected:
    DrawerSelectorController* selector() const override { return controller_; }

private:
    QPointer<DrawerBackgroundImageSelectorController> controller_;
    QPointer<QQmlComponent> menuContent_;
    QMetaObject::Connection follow_;
};

}  // namespace corvane
