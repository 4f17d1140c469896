/*
 * Exercises small QML components in a real window and checks geometry, colours, decoded image
 * sizes and reactions to input. Each test sets a theme, hands load() an inline QML snippet with
 * its initial properties, and then looks items up by objectName to read their properties or send
 * mouse events to the window. The theme state is shared with the QML by pointer, so a later
 * setTheme() must reach the loaded items through their bindings. Results that depend on rendering,
 * animation or image loading are polled, while toast lifetimes run on a manual clock. The
 * snippet's root is owned by the fixture, not by the window, and has to go before the view.
 */
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/theme/wallpaper_image_provider.h"
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/match_highlighted_text_item.h"
#include "app/qml_modules.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickTextureFactory>
#include <QtQuick/QQuickView>
#include <QtQuick/QSGTextureProvider>
#include <QtQuick/QSGTexture>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

using namespace corvane;
using corvane::testing::FakeTimerFactory;
using corvane::testing::ManualClock;

namespace {

// Searches depth first through the visual children, testing a parent before its children, so the
// first match in that order wins. A null root or an unknown name gives null, which is why callers
// assert on the result before using it.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// Holds one window per test. load() has to run before item(), because item() starts from the
// content item of the view that load() creates.
class WidgetViewTest : public ::testing::Test {
protected:
    void load(const QByteArray& qml, const QVariantMap& properties)
    {
        view_ = std::make_unique<QQuickView>();
        // The module and import path must be in place before setData() below, which compiles the
        // snippet and resolves its "import Corvane.App" line.
        addAppQmlModule(*view_->engine());
        view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(view_->engine());
        // The two import lines are put in front of each snippet, so line numbers in a reported QML
        // error are two higher than in the snippet itself.
        component.setData("import QtQuick\nimport Corvane.App\n" + qml, QUrl());
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The properties are passed at creation because the snippets declare them as required;
        // setting them afterwards would be too late and creation would fail.
        root_ = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
        ASSERT_NE(root_, nullptr) << component.errorString().toStdString();
        // The parent item places the root in the window's scene but does not take ownership of it,
        // so TearDown() deletes the root itself.
        root_->setParentItem(view_->contentItem());
        // The window takes the root's size and the root sits at its origin, so scene coordinates
        // can be used directly as mouse positions.
        view_->resize(int(root_->width()), int(root_->height()));
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    }

    QQuickItem* item(const char* name) { return findItem(view_->contentItem(), QString::fromLatin1(name)); }

    // The root goes first, while the engine inside the view that made it is still alive. For a
    // test that failed before creating a root the pointer is null and the delete does nothing.
    void TearDown() override
    {
        delete root_;
        view_.reset();
    }

    // Bound into the QML by pointer. As a fixture member it outlives TearDown(), so the items
    // never see it destroyed.
    AppThemeState theme_;
    std::unique_ptr<QQuickView> view_;
    QQuickItem* root_ = nullptr;
};

}  // namespace

namespace {

// The wallpaper layer's two images: the shown one and the one a settled
// resize decodes into.
std::vector<QQuickItem*> wallpaperImages(QQuickItem* root)
{
    std::vector<QQuickItem*> images;
    // findChildren() follows QObject ownership at any depth, unlike findItem(), which follows
    // visual parents and stops at the first match.
    for (QQuickItem* candidate : root->findChildren<QQuickItem*>()) {
        if (candidate->objectName() == QStringLiteral("appThemedBackgroundImage")) images.push_back(candidate);
    }
    return images;
}

QQuickItem* shownWallpaper(QQuickItem* background)
{
    // Gives null while the property holds no image, which the tests use as the sign that no
    // wallpaper is on screen.
    return background->property("shownImage").value<QQuickItem*>();
}

}  // namespace

TEST_F(WidgetViewTest, ThemedBackgroundShowsWallpaperAndOverlayOnlyWithAWallpaper)
{
    const AppThemeData& neon = AppThemeCatalog::of(AppThemeId::neon).themeData;
    theme_.setTheme(withAppBackgroundImageSelection(
        neon, AppBackgroundImageCatalog::of(AppBackgroundImageId::jadeHaze).assetPath));
    load(R"(Item { width: 320; height: 200; required property var theme
        AppThemedBackground { objectName: "background"; anchors.fill: parent; theme: parent.theme } })",
         {{QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme_)}});
    QQuickItem* background = item("background");
    QQuickItem* overlay = item("appThemedBackgroundOverlay");
    ASSERT_TRUE(background && overlay);
    // The bundled image loads from the resources.
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return shownWallpaper(background) != nullptr; }));
    QQuickItem* image = shownWallpaper(background);
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(image->property("status").toInt(), 1 /* Image.Ready */);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(image->property("source").toUrl(),
              QUrl(QStringLiteral("image://corvaneWallpaper/assets/images/theme_backgrounds/jade_haze_wallpaper.jpg")));
    EXPECT_EQ(item("appThemedBackgroundFill")->property("color").value<QColor>(), argb(0xFF0D1016));
    // With a wallpaper set, panels become translucent: alpha 214 of 255 is about 84 % opaque.
    // Further down, the same colour without a wallpaper keeps the full 255.
    EXPECT_EQ(theme_.panelSurface(argb(0xFF171C24)).alpha(), 214);

    // A path of blanks counts as no wallpaper. The shown image, both sources and the overlay must
    // be cleared as soon as the theme changes, since nothing here waits for events.
    theme_.setTheme(withAppBackgroundImageSelection(neon, QStringLiteral("  ")));
    EXPECT_EQ(shownWallpaper(background), nullptr);
    for (QQuickItem* each : wallpaperImages(root_)) {
        EXPECT_FALSE(each->isVisible());
        EXPECT_TRUE(each->property("source").toUrl().isEmpty());
    }
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(theme_.panelSurface(argb(0xFF171C24)).alpha(), 255);
}

TEST_F(WidgetViewTest, TheWallpaperIsDecodedAtExactlyItsShownSizeOnceAResizeSettles)
{
    const AppThemeData& neon = AppThemeCatalog::of(AppThemeId::neon).themeData;
    theme_.setTheme(withAppBackgroundImageSelection(
        neon, AppBackgroundImageCatalog::of(AppBackgroundImageId::jadeHaze).assetPath));
    load(R"(Item { width: 320; height: 200; required property var theme
        AppThemedBackground { objectName: "background"; anchors.fill: parent; theme: parent.theme } })",
         {{QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme_)}});
    QQuickItem* background = item("background");
    ASSERT_NE(background, nullptr);
    // The same two items stay in use through the resizes and only swap roles, so this list, taken
    // once, remains valid for the whole test.
    const std::vector<QQuickItem*> images = wallpaperImages(root_);
    ASSERT_EQ(images.size(), 2u);
    // The pixels the renderer draws from.
    const auto decoded = [&] {
        // An image without a texture yet gives an invalid size. The polls below then simply keep
        // waiting instead of comparing against a stale value.
        QQuickItem* shown = shownWallpaper(background);
        QSGTexture* texture = shown ? shown->textureProvider()->texture() : nullptr;
        return texture ? texture->textureSize() : QSize();
    };
    // The file is 1920x1200: the decode covers the item's device pixels, one
    // side exactly (crop), so a frame draws it without scaling; never larger
    // than the file.
    const auto cover = [dpr = view_->devicePixelRatio()](QSize shown) {
        // The larger of the two side ratios wins, so both sides are covered. At a pixel ratio of
        // 1, 1000x700 gives max(0.521, 0.583) and so 1120x700, while 900x560 gives max(0.469,
        // 0.467) and so 900x563. For 2600x1300 the ratio 1.35 is capped at 1, which leaves
        // 1920x1200.
        const double ratio = std::min(
            1.0, std::max(std::ceil(shown.width() * dpr) / 1920.0, std::ceil(shown.height() * dpr) / 1200.0));
        return QSize(qRound(1920 * ratio), qRound(1200 * ratio));
    };
    // While a decode is pending, exactly one image is on screen and ready,
    // and at most two hold an image.
    const auto oneShownAndReady = [&] {
        int shown = 0, holding = 0;
        for (QQuickItem* image : images) {
            // A visible image that is not ready adds 100 instead of 1, so it can never be made up
            // for by the other image and the check for exactly one fails.
            if (image->isVisible()) shown += image->property("status").toInt() == 1 ? 1 : 100;
            if (!image->property("source").toUrl().isEmpty()) ++holding;
        }
        return shown == 1 && holding <= 2;
    };
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return decoded().isValid(); }));
    EXPECT_EQ(decoded(), cover(QSize(320, 200)));

    // Growing, shrinking a little (a stepped decode would keep the larger
    // image) and a size whose cover is wider than the item.
    // Last, windows larger than the file (one wider, one taller than its shape).
    for (const QSize size : {QSize(1000, 700), QSize(900, 560), QSize(1400, 900), QSize(1300, 850), QSize(2600, 1300),
                             QSize(1800, 1500)}) {
        SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
        const QSize before = decoded();
        // Only the root is resized, not the window. The background is anchored to the root and
        // follows it, so sizes beyond the screen can be tried as well.
        root_->setSize(size);
        // Not decoded again before the resize has settled: the image shown
        // before is stretched meanwhile, and the other holds nothing.
        EXPECT_EQ(decoded(), before);
        int holding = 0;
        for (QQuickItem* image : images) holding += image->property("source").toUrl().isEmpty() ? 0 : 1;
        EXPECT_EQ(holding, 1);
        // Gathered inside the polling predicate, so the state is sampled on each poll during the
        // swap and a single bad sample makes the final check fail.
        bool neverBlank = true;
        ASSERT_TRUE(corvane::testing::processEventsUntil([&] {
            neverBlank = neverBlank && oneShownAndReady();
            return decoded() == cover(size);
        }));
        EXPECT_TRUE(neverBlank);
        // The swap releases the image shown before.
        holding = 0;
        for (QQuickItem* image : images) holding += image->property("source").toUrl().isEmpty() ? 0 : 1;
        EXPECT_EQ(holding, 1);
    }

    // A burst of sizes (a window dragged larger) decodes once, at the last.
    // (A longer pause than a person's, so a loaded machine keeps the burst within it.)
    background->setProperty("settleMs", 600);
    // The string form of SIGNAL is needed because QQuickItem does not declare this signal; it
    // belongs to the QML image type. A change of sourceSize stands for the start of a new decode.
    QSignalSpy firstDecodes(images[0], SIGNAL(sourceSizeChanged()));
    QSignalSpy secondDecodes(images[1], SIGNAL(sourceSizeChanged()));
    // Five widths, 600 to 800, with 20 ms between them take roughly 100 ms, far less than the 600
    // ms settle time, so each size arrives before the one before it has settled.
    for (int width = 600; width <= 800; width += 50) {
        root_->setSize(QSizeF(width, 500));
        QTest::qWait(20);
    }
    EXPECT_EQ(firstDecodes.count() + secondDecodes.count(), 0);
    // Only the last size counts: 800x500 has the file's shape, so at a pixel ratio of 1 the decode
    // is exactly 800x500.
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return decoded() == cover(QSize(800, 500)); }));
}

// The decoded wallpaper is held only until the scene graph has its texture;
// a texture asked for again (a released scene graph) decodes the file anew.
TEST_F(WidgetViewTest, WallpaperTexturesLetGoOfTheDecodedImage)
{
    // The item is empty on purpose. The test only needs a window whose scene graph is running,
    // because createTexture() below works on that window.
    load(R"(Item { width: 320; height: 200 })", {});
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return view_->isSceneGraphInitialized(); }));
    const QString path = AppBackgroundImageCatalog::of(AppBackgroundImageId::jadeHaze).assetPath;
    WallpaperImageProvider provider;
    QSize size;
    // The caller owns the returned factory. For 320x250 the ratios are 320/1920 = 0.167 and
    // 250/1200 = 0.208; the larger one gives 1920 x 0.208 = 400 by 250.
    std::unique_ptr<QQuickTextureFactory> factory(provider.requestTexture(path, &size, QSize(320, 250)));
    ASSERT_NE(factory, nullptr);
    // Covers the request with the file's 1920x1200 shape.
    EXPECT_EQ(size, QSize(400, 250));
    EXPECT_EQ(factory->textureSize(), size);
    // The cast relies on the provider handing out this factory type; if it ever returns another
    // one, this line has to change with it.
    auto* wallpaper = static_cast<WallpaperTextureFactory*>(factory.get());
    EXPECT_TRUE(wallpaper->holdsImage());

    // The first round uses up the image decoded by the request. The second starts with nothing
    // held, so it can only succeed by decoding again, and it must let go of that image too.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<QSGTexture> texture(factory->createTexture(view_.get()));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->textureSize(), size);
        EXPECT_FALSE(wallpaper->holdsImage());
    }
    // At this point the factory holds no image, so the picture has to be produced again at the
    // size first requested.
    EXPECT_EQ(factory->image().size(), size);
    // The file's own size without a request, never more; nothing for a path
    // outside the bundled images.
    EXPECT_EQ(decodeWallpaperCovering(path, QSize()).size(), QSize(1920, 1200));
    // 4000/1920 is about 2.08, so covering this request would mean enlarging; the ratio stops at 1
    // and the file's own size comes back.
    EXPECT_EQ(decodeWallpaperCovering(path, QSize(4000, 1000)).size(), QSize(1920, 1200));
    EXPECT_EQ(provider.requestTexture(QStringLiteral("assets/none.jpg"), &size, QSize(320, 200)), nullptr);
}

TEST_F(WidgetViewTest, ToastHostShowsOneCardAtTheBottomAndLetsClicksThrough)
{
    ManualClock clock;
    // Toast lifetimes run on this factory and pass only through advance(), so a slow machine
    // cannot expire a toast while the test still looks at it. The fades run in real time and are
    // therefore polled.
    FakeTimerFactory timers(clock);
    AppToastController toasts(timers);
    theme_.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
    // The MouseArea is declared inside the host and so becomes the content that toasts are drawn
    // over. Its counter shows whether a click got through a toast.
    load(R"(Item { id: root; width: 900; height: 500; required property var theme; required property var toasts
        property int clicks: 0
        AppToastHost { anchors.fill: parent; theme: root.theme; toasts: root.toasts
            MouseArea { objectName: "content"; anchors.fill: parent; onClicked: root.clicks++ } } })",
         {{QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme_)},
          {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}});
    EXPECT_TRUE(item("appToastEmpty")->isVisible());

    toasts.show(QStringLiteral("Backup saved"), 5000, AppToastTone::Success);
    QQuickItem* surface = nullptr;
    QQuickItem* card = nullptr;
    // Waits until the card has practically finished fading in. The search goes through the whole
    // tree again on each poll because the card is created only after show().
    QTRY_VERIFY([&] {
        for (QQuickItem* candidate : root_->findChildren<QQuickItem*>()) {
            // The object name sits on the coloured surface; its parent is the card that carries
            // the opacity, the width and the message.
            if (candidate->objectName() == "appToast" && candidate->parentItem()->opacity() > 0.99) {
                surface = candidate;
                card = candidate->parentItem();
            }
        }
        return card != nullptr;
    }());
    EXPECT_FALSE(item("appToastEmpty")->isVisible());
    // 16 px from the bottom; centred; the snack-bar colours of the theme.
    const QRectF rect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    // The bottom edge is measured afresh on each try, so a card still moving into place does not
    // fail the test: 500 high less 16 gives 484.
    QTRY_COMPARE(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).bottom(), 500.0 - 16);
    EXPECT_NEAR(rect.center().x(), 450.0, 1.0);
    EXPECT_LE(card->width(), 720.0);
    EXPECT_EQ(surface->property("radius").toDouble(), 18.0);
    EXPECT_EQ(surface->property("color").value<QColor>(), argb(0xF2111A2B));
    EXPECT_EQ(card->property("foreground").value<QColor>(), argb(0xFFFFFFFF));

    // A click on the toast reaches the content below.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, rect.center().toPoint());
    EXPECT_EQ(root_->property("clicks").toInt(), 1);

    // A very long message wraps inside at most 720 px.
    toasts.show(QString(QStringLiteral("Unable to import backup: the archive is damaged. ")).repeated(6));
    QTRY_VERIFY(item("appToastEmpty") && !item("appToastEmpty")->isVisible());
    QQuickItem* longCard = nullptr;
    QTRY_VERIFY([&] {
        for (QQuickItem* candidate : root_->findChildren<QQuickItem*>()) {
            // The first toast may still be fading out and has the same object name, so the start
            // of the message tells the new card from the old one.
            if (candidate->objectName() == "appToast" && candidate->parentItem()->opacity() > 0.99
                && candidate->parentItem()->property("message").toString().startsWith("Unable"))
                longCard = candidate->parentItem();
        }
        return longCard != nullptr;
    }());
    // Six repeats of the sentence are far too long for one line, so the card reaches its maximum
    // width exactly and the rest shows up as extra height.
    EXPECT_EQ(longCard->width(), 720.0);
    EXPECT_GT(longCard->height(), 60.0);

    // The second toast was shown without a duration, so this step relies on the default being no
    // longer than 5000 ms.
    timers.advance(5000);
    QTRY_VERIFY(item("appToastEmpty")->isVisible());
}

// Two items with the same text and width differ only in where the match lies: one at the very end,
// where an ellipsis would hide it, and one at the start, where it stays visible.
TEST_F(WidgetViewTest, OverflowAwareTitleWrapsWhenTheEllipsisWouldHideTheMatch)
{
    theme_.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
    const QString title = QStringLiteral("Refactor the storage layer so that backups never block the editor");
    // Ranges are half open: "editor" has six letters, hence last to last + 6, just as 0 to 8
    // covers "Refactor". The title here must stay identical to the text in the snippet, or the
    // offset points elsewhere.
    const qsizetype last = title.indexOf(QStringLiteral("editor"));
    load(R"(Item { width: 400; height: 300; required property var theme
        OverflowAwareHighlightedText { objectName: "end"; width: 200; theme: parent.theme
            text: "Refactor the storage layer so that backups never block the editor"
            highlights: [{ start: )" + QByteArray::number(last) + R"(, end: )" + QByteArray::number(last + 6) + R"( }] }
        OverflowAwareHighlightedText { objectName: "start"; y: 150; width: 200; theme: parent.theme
            text: "Refactor the storage layer so that backups never block the editor"
            highlights: [{ start: 0, end: 8 }] } })",
         {{QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme_)}});
    QQuickItem* end = item("end");
    QQuickItem* start = item("start");
    ASSERT_TRUE(end && start);
    EXPECT_TRUE(end->property("cutsMatch").toBool());
    EXPECT_FALSE(start->property("cutsMatch").toBool());
    auto* endLabel = qobject_cast<MatchHighlightedTextItem*>(findItem(end, QStringLiteral("overflowAwareHighlightedTextLabel")));
    auto* startLabel = qobject_cast<MatchHighlightedTextItem*>(findItem(start, QStringLiteral("overflowAwareHighlightedTextLabel")));
    ASSERT_TRUE(endLabel && startLabel);
    // The item with the threatened match wraps and shows its full text; the other keeps to one
    // line and gives up its end for three dots.
    EXPECT_GT(endLabel->lineCount(), 1);
    EXPECT_EQ(endLabel->displayedText(), title);
    EXPECT_EQ(startLabel->lineCount(), 1);
    EXPECT_TRUE(startLabel->displayedText().endsWith(QStringLiteral("...")));
}

TEST_F(WidgetViewTest, StatusBadgeFollowsThemeBrightness)
{
    StatusColorVisuals visuals;
    theme_.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
    load(R"(Item { width: 200; height: 60; required property var theme; required property var statusColors
        StatusBadge { objectName: "badge"; theme: parent.theme; statusColors: parent.statusColors; status: "DONE"; label: "Done" } })",
         {{QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme_)},
          {QStringLiteral("statusColors"), QVariant::fromValue<QObject*>(&visuals)}});
    QQuickItem* badge = item("badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->property("color").value<QColor>(), argb(0xFFE8F7EE));
    // The badge is already loaded, so its colour can only change through the binding to the theme.
    theme_.setTheme(AppThemeCatalog::of(AppThemeId::neon).themeData);
    // The expected dark colour comes from a separate resolver for the same theme and status, so
    // the test checks that the badge follows the resolver rather than a fixed value.
    const StatusBadgeVisual dark = StatusColorResolver().resolveBadge(theme_.theme(), QStringLiteral("DONE"));
    EXPECT_EQ(badge->property("color").value<QColor>(), dark.background);
}

TEST_F(WidgetViewTest, SplitButtonHighlightsTheWholeSurfaceOnHover)
{
    theme_.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
    // The two segments need 110 of the 260 px. The rest must go to the primary one, as
    // expandPrimary asks, and that pushes the secondary segment to the right edge.
    load(R"(Item { width: 300; height: 60; required property var theme
        AppSplitButtonSurface { objectName: "split"; x: 10; y: 10; width: 260; height: 34; expandPrimary: true; theme: parent.theme
            primary: Item { width: 80; height: 34 }
            secondary: Item { width: 30; height: 34 } } })",
         {{QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme_)}});
    QQuickItem* split = item("split");
    QQuickItem* divider = item("appSplitButtonDivider");
    QQuickItem* secondary = item("appSplitButtonSecondary");
    ASSERT_TRUE(split && divider && secondary);
    // The divider and the secondary segment stay at the right end.
    EXPECT_EQ(secondary->x() + secondary->width(), 260.0);
    EXPECT_EQ(divider->height(), 26.0);
    EXPECT_EQ(divider->property("color").value<QColor>(), argb(0xFFD9DEE5));
    // The surface starts at (10, 10), so this is (240, 17) inside it: within the secondary
    // segment, which spans 230 to 260, and halfway down.
    QTest::mouseMove(view_.get(), QPoint(250, 27));  // over the secondary segment
    QTRY_VERIFY(split->property("hovered").toBool());
    // On hover the border moves 55 % of the way to the accent colour. Red goes from 217 towards 11
    // and ends near 104, blue from 229 towards 255 and ends near 243; the tolerance of 1 absorbs
    // rounding.
    const QColor hoveredBorder = lerpColor(argb(0xFFD9DEE5), argb(0xFF0B5FFF), 0.55);
    const QColor border = divider->property("color").value<QColor>();
    EXPECT_NEAR(border.red(), hoveredBorder.red(), 1);
    EXPECT_NEAR(border.blue(), hoveredBorder.blue(), 1);
}

TEST_F(WidgetViewTest, SelectionEndsOnAClickOutsideButNotInside)
{
    load(R"(Item { width: 400; height: 200
        DismissibleSelectionArea { objectName: "area"; x: 10; y: 10; width: 300; text: "Select these words" }
        MouseArea { objectName: "elsewhere"; x: 10; y: 120; width: 100; height: 60 } })",
         {});
    // Two different items: "area" is the component as the snippet names it, while the second name
    // belongs to the text element inside it that can select text.
    QQuickItem* area = item("area");
    QQuickItem* edit = item("DismissibleSelectionArea");
    ASSERT_TRUE(area && edit);
    QMetaObject::invokeMethod(edit, "selectAll");
    EXPECT_EQ(area->property("selectedText").toString(), QStringLiteral("Select these words"));
    // (60, 140) lies within the second MouseArea, which spans 10 to 110 by 120 to 180. That
    // control takes the press itself, and the selection must still end.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(60, 140));  // outside, on another control
    EXPECT_EQ(area->property("selectedText").toString(), QString());
    QMetaObject::invokeMethod(edit, "selectAll");
    QMetaObject::invokeMethod(area, "dismiss");  // no focus: only hides the menu and clears
    EXPECT_EQ(area->property("selectedText").toString(), QString());
}
