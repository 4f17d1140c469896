/*
 * Builds the wallpaper menu's data and result, and supplies its thumbnails. A request turns the
 * catalog into section and row maps for QML and tracks which sections are open. The function that
 * shows the menu waits for the host to close it, then translates the returned value into a choice.
 * Each row carries an image URL whose last part is the wallpaper's stored name; the provider
 * passes that name to a mutex-guarded cache, which decodes on a miss. Stored names thus link rows,
 * choices and cache entries.
 */
#include "presentation/widgets/background_image_dropdown_menu.h"

#include <QtCore/QMutexLocker>
#include <QtGui/QImageReader>

#include <cmath>

namespace corvane {

BackgroundImageMenuRequest::BackgroundImageMenuRequest(QRectF anchor, std::optional<AppBackgroundImageId> selected,
                                                       bool focusFirstOption, QQmlComponent* content, QString menuKey,
                                                       QString barrierLabel, double width, double height)
    : AnchoredDropdownRequest(anchor, std::move(barrierLabel), content, std::move(menuKey), width, height),
      selected_(selected),
      focusFirstOption_(focusFirstOption)
{
    // The selected wallpaper's section starts open; without one, the first.
    const AppBackgroundImageCategory open =
        selected ? AppBackgroundImageCatalog::of(*selected).category : AppBackgroundImageCategory::abstracts;
    expanded_.insert(int(open));
}

QString BackgroundImageMenuRequest::sectionSlug(AppBackgroundImageCategory category)
{
    // A further category needs its own branch here: toggleSection looks a section up by this slug
    // and stops at the first match.
    return category == AppBackgroundImageCategory::nature ? QStringLiteral("nature") : QStringLiteral("abstract");
}

QString BackgroundImageMenuRequest::thumbnailSource(AppBackgroundImageId id)
{
    return QStringLiteral("image://") + WallpaperThumbnailProvider::kName + QLatin1Char('/') +
           AppBackgroundImageCatalog::storedName(id);
}

QVariantList BackgroundImageMenuRequest::sections() const
{
    // Holds nothing about open or closed state, which expandedSections reports separately, so a
    // toggle leaves this constant list as it is.
    QVariantList list;
    for (const AppBackgroundImageSectionDefinition& section : AppBackgroundImageCatalog::sections()) {
        const QString slug = sectionSlug(section.category);
        QVariantList images;
        for (const AppBackgroundImageDefinition& image : section.images) {
            const QString name = AppBackgroundImageCatalog::storedName(image.id);
            // The key must keep the form initialFocusKey builds, or the selected row can't be
            // found for focus. An empty selected_ equals no id, so then no row is marked.
            images.append(QVariantMap{{QStringLiteral("slug"), name},
                                      {QStringLiteral("key"), QStringLiteral("drawerBackgroundImageMenuItem-") + name},
                                      {QStringLiteral("title"), image.title},
                                      {QStringLiteral("description"), image.description},
                                      {QStringLiteral("thumbnail"), thumbnailSource(image.id)},
                                      {QStringLiteral("selected"), selected_ == image.id}});
        }
        list.append(QVariantMap{{QStringLiteral("slug"), slug},
                                {QStringLiteral("key"), QStringLiteral("drawerBackgroundImageSection-") + slug},
                                {QStringLiteral("headerKey"), QStringLiteral("drawerBackgroundImageSectionHeader-") + slug},
                                {QStringLiteral("title"), section.title},
                                {QStringLiteral("count"), QString::number(section.images.size())},
                                {QStringLiteral("images"), images}});
    }
    return list;
}

QStringList BackgroundImageMenuRequest::expandedSections() const
{
    // Walks the catalog rather than expanded_, because a QSet has no stable order.
    QStringList slugs;
    for (const AppBackgroundImageSectionDefinition& section : AppBackgroundImageCatalog::sections()) {
        if (isExpanded(section.category)) {
            slugs.append(sectionSlug(section.category));
        }
    }
    return slugs;
}

QString BackgroundImageMenuRequest::initialFocusKey() const
{
    // With nothing selected there is no image row to focus, so "None" takes it even when
    // focusFirstOption_ is false.
    if (focusFirstOption_ || !selected_) {
        return kNoneKey;
    }
    return QStringLiteral("drawerBackgroundImageMenuItem-") + AppBackgroundImageCatalog::storedName(*selected_);
}

void BackgroundImageMenuRequest::toggleSection(const QString& slug)
{
    for (const AppBackgroundImageSectionDefinition& section : AppBackgroundImageCatalog::sections()) {
        if (sectionSlug(section.category) != slug) {
            continue;
        }
        const int category = int(section.category);
        // remove() returns false when the section was closed, and only then is it inserted. Other
        // sections keep their state, and an unknown slug ends the loop without a signal.
        if (!expanded_.remove(category)) {
            expanded_.insert(category);
        }
        emit sectionsChanged();
        return;
    }
}

std::optional<AppBackgroundImageMenuSelection> BackgroundImageMenuRequest::selectionFrom(
    const std::optional<QVariant>& value)
{
    // The outer optional tells a dismissal from a choice, the inner imageId tells "None" from a
    // wallpaper; callers must check both.
    if (!value) {
        return std::nullopt;
    }
    const QString text = value->toString();
    if (text == kNoneValue) {
        return AppBackgroundImageMenuSelection{};
    }
    const std::optional<AppBackgroundImageId> id = AppBackgroundImageCatalog::parse(text);
    // Text that names no wallpaper counts as a dismissal, not as "None", so it can't pass for a
    // wish to remove the wallpaper.
    if (!id) {
        return std::nullopt;
    }
    return AppBackgroundImageMenuSelection{id};
}

QCoro::Task<std::optional<AppBackgroundImageMenuSelection>> showBackgroundImageDropdownMenu(
    WorkspaceMenuHost* host, QRectF anchor, bool focusFirstOption, std::optional<AppBackgroundImageId> selected,
    QQmlComponent* content)
{
    auto request = std::make_unique<BackgroundImageMenuRequest>(
        anchor, selected, focusFirstOption, content, QStringLiteral("drawerBackgroundImageMenu"),
        QStringLiteral("Background image menu"), 292, 420);
    // The request is moved away here, so the result is read through a static function that needs
    // only the value.
    const std::optional<QVariant> value = co_await WorkspaceMenuHost::open(host, std::move(request));
    co_return BackgroundImageMenuRequest::selectionFrom(value);
}

WallpaperThumbnailCache& WallpaperThumbnailCache::instance()
{
    static WallpaperThumbnailCache cache;
    return cache;
}

QImage WallpaperThumbnailCache::decode(const QString& resourcePath)
{
    QImageReader reader(resourcePath);
    // Ruling out an empty size here also keeps the divisions below from dividing by zero.
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) {
        return {};
    }
    // Scaled while decoding (JPEG decodes at a fraction of its size), to
    // cover the box, then cut to it around the middle.
    const double scale = std::max(double(kWidth) / full.width(), double(kHeight) / full.height());
    // For a 1300 x 768 image the scale is max(0.058, 0.0625) = 0.0625, giving 81.25 x 48, rounded
    // up to 82 x 48. Rounding up and the lower bounds keep the cut inside the image; QImage::copy
    // would fill any part outside it with blank pixels.
    const QSize covering(std::max(kWidth, int(std::ceil(full.width() * scale))),
                         std::max(kHeight, int(std::ceil(full.height() * scale))));
    reader.setScaledSize(covering);
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // In the 82 x 48 example the cut starts at x = 3, y = 0.
    image = image.copy((image.width() - kWidth) / 2, (image.height() - kHeight) / 2, kWidth, kHeight);
    // Four bytes a pixel without alpha, so a kept thumbnail takes 76 * 48 * 4 = 14592 bytes.
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage WallpaperThumbnailCache::thumbnail(const QString& slug)
{
    {
        // The lock covers only the lookup; holding it while decoding would make other threads wait
        // for thumbnails already kept.
        QMutexLocker lock(&mutex_);
        const auto found = images_.constFind(slug);
        if (found != images_.constEnd()) {
            return *found;
        }
    }
    const std::optional<AppBackgroundImageId> id = AppBackgroundImageCatalog::parse(slug);
    if (!id) {
        return {};
    }
    QImage image = decode(AppBackgroundImageCatalog::resourcePath(AppBackgroundImageCatalog::of(*id).assetPath));
    // Storing nothing on failure lets a later request try again.
    if (image.isNull()) {
        return {};
    }
    // Two threads that missed the same slug may both decode it; the later insert just replaces an
    // equal image.
    QMutexLocker lock(&mutex_);
    images_.insert(slug, image);
    return image;
}

qint64 WallpaperThumbnailCache::bytes() const
{
    QMutexLocker lock(&mutex_);
    qint64 total = 0;
    for (const QImage& image : images_) {
        total += image.sizeInBytes();
    }
    return total;
}

int WallpaperThumbnailCache::count() const
{
    QMutexLocker lock(&mutex_);
    return int(images_.size());
}

void WallpaperThumbnailCache::clear()
{
    // Images already handed out stay valid, since QImage shares its pixels by reference count.
    QMutexLocker lock(&mutex_);
    images_.clear();
}

WallpaperThumbnailProvider::WallpaperThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QImage WallpaperThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // The result has the cache's fixed size whatever QML asks for, so one entry per wallpaper is
    // enough.
    Q_UNUSED(requestedSize);
    QImage image = WallpaperThumbnailCache::instance().thumbnail(id);
    if (size) {
        *size = image.size();
    }
    return image;
}

}  // namespace corvane
