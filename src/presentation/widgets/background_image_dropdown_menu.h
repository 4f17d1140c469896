// The wallpaper menu: "None", then one section per wallpaper category that
// expands and collapses, each row with a thumbnail. Thumbnails are decoded
// at their small size off the UI thread (by the QML image loader, through
// WallpaperThumbnailProvider) and kept for the life of the process, so a
// second opening shows them at once.
#pragma once

#include "presentation/theme/app_background_catalog.h"
#include "presentation/widgets/anchored_dropdown_menu.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtQuick/QQuickImageProvider>

#include <optional>

namespace corvane {

// The menu's result: a wallpaper, or none for "None". A dismissed menu
// gives no selection at all.
struct AppBackgroundImageMenuSelection {
    std::optional<AppBackgroundImageId> imageId;
};

class BackgroundImageMenuRequest : public corvane::AnchoredDropdownRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the wallpaper row")
    // slug, key, headerKey, title, count and images (slug, key, title,
    // description, thumbnail, selected) of each section, in order.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    // The slugs of the open sections.
    Q_PROPERTY(QStringList expandedSections READ expandedSections NOTIFY sectionsChanged)
    Q_PROPERTY(bool noneSelected READ noneSelected CONSTANT)
    // The row that takes the focus when the menu opens.
    Q_PROPERTY(QString initialFocusKey READ initialFocusKey CONSTANT)
    Q_PROPERTY(QString noneTitle READ noneTitle CONSTANT)
    Q_PROPERTY(QString noneDescription READ noneDescription CONSTANT)

public:
    static inline const QString kNoneValue = QStringLiteral("none");
    static inline const QString kNoneKey = QStringLiteral("drawerBackgroundImageMenuItem-none");

    BackgroundImageMenuRequest(QRectF anchor, std::optional<AppBackgroundImageId> selected, bool focusFirstOption,
                               QQmlComponent* content, QString menuKey, QString barrierLabel, double width,
                               double height);

    QVariantList sections() const;
    QStringList expandedSections() const;
    bool noneSelected() const { return !selected_; }
    QString initialFocusKey() const;
    QString noneTitle() const { return QStringLiteral("None"); }
    QString noneDescription() const { return QStringLiteral("Use the plain theme background without a wallpaper."); }
    bool isExpanded(AppBackgroundImageCategory category) const { return expanded_.contains(int(category)); }

    Q_INVOKABLE void toggleSection(const QString& sectionSlug);
    Q_INVOKABLE void chooseNone() { choose(kNoneValue); }
    Q_INVOKABLE void chooseImage(const QString& slug) { choose(slug); }

    // The choice a closed menu gave, read from its value.
    static std::optional<AppBackgroundImageMenuSelection> selectionFrom(const std::optional<QVariant>& value);
    static QString sectionSlug(AppBackgroundImageCategory category);
    static QString thumbnailSource(AppBackgroundImageId id);

signals:
    void sectionsChanged();

private:
    std::optional<AppBackgroundImageId> selected_;
    bool focusFirstOption_ = false;
    QSet<int> expanded_;
};

// Completes with the choice, or with nothing when the menu was dismissed.
QCoro::Task<std::optional<AppBackgroundImageMenuSelection>> showBackgroundImageDropdownMenu(
    WorkspaceMenuHost* host, QRectF anchor, bool focusFirstOption, std::optional<AppBackgroundImageId> selected,
    QQmlComponent* content);

// Every thumbnail decoded so far, by wallpaper; safe from any thread.
class WallpaperThumbnailCache {
public:
    // Twice the menu's 38 x 24 box: sharp on a 2x screen, small everywhere.
    static constexpr int kWidth = 76;
    static constexpr int kHeight = 48;

    static WallpaperThumbnailCache& instance();

    // The wallpaper's thumbnail, decoded now when not kept yet (a null
    // image for an unknown name or an unreadable asset, which is not kept).
    QImage thumbnail(const QString& slug);
    // Decodes the asset scaled to cover the thumbnail box, cut to it.
    static QImage decode(const QString& resourcePath);
    qint64 bytes() const;
    int count() const;
    void clear();

private:
    mutable QMutex mutex_;
    QHash<QString, QImage> images_;
};

// "image://corvaneWallpaperThumbnail/<slug>": always loaded off the UI thread.
class WallpaperThumbnailProvider : public QQuickImageProvider {
public:
    static inline const QString kName = QStringLiteral("corvaneWallpaperThumbnail");
    WallpaperThumbnailProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace corvane
