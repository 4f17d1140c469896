// The preview page offscreen, opened through the launcher with real files: an
// image decoded from its bytes, a PDF rendered by Qt PDF, bytes that are no
// image, and closing by the back control and by Escape.
#include "presentation/screens/attachments/attachment_preview_presenter.h"

#include "support/test_helpers.h"
#include "support/screenshots.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>

using namespace corvane;
using corvane::testing::LoadedView;
using corvane::testing::appViewUrl;
using corvane::testing::keepScreenshot;
using corvane::testing::processEventsUntil;

namespace {

// Opens stored files through the launcher and checks the page that shows them. A test writes its
// file under absolute() and calls open() with the matching storedPath(). While the page is up the
// presenter is active and result stays empty; closing the page completes the wait and fills
// result. Where there is nothing to show, result arrives and the presenter never becomes active,
// so the tests wait on one or the other.
class PreviewScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The directory has to exist before a test writes into it, and must be the one that
        // storedPath() names.
        ASSERT_TRUE(QDir().mkpath(layout.attachmentsDirectoryPath() + QStringLiteral("/ab")));
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/attachments/AttachmentPreviewScreen.qml")),
                                {{QStringLiteral("presenter"), QVariant::fromValue(&presenter)}}, QSize(800, 600));
        ASSERT_NE(view, nullptr);
    }

    // Descriptors carry this relative form; absolute() resolves it through the layout for writing
    // the same file.
    QString storedPath(const QString& name) const { return QStringLiteral("attachments/ab/") + name; }
    QString absolute(const QString& name) const { return layout.resolveStoragePath(storedPath(name)); }

    // Starts the launcher's wait; `done` is set when it completes.
    QCoro::Task<> open(AttachmentDescriptor descriptor, AttachmentPreviewType type)
    {
        // The wait lasts as long as the page is open, so an empty result means "still showing".
        // The descriptor is taken by value because the coroutine outlives the caller's
        // temporaries.
        result = co_await launcher.openPreview(std::move(descriptor), type);
    }

    // The order of the members matters: layout needs the directory, and the launcher needs layout
    // and presenter. In reverse, the view goes before the presenter its QML points to, and the
    // directory goes last.
    QTemporaryDir dir;
    AppStorageLayout layout{dir.path()};
    AttachmentPreviewPresenter presenter;
    NavigatorAttachmentPreviewLauncher launcher{AttachmentPreviewPayloadLoader(layout), &presenter};
    std::unique_ptr<LoadedView> view;
    std::optional<AttachmentPreviewLaunchResult> result;
};

}  // namespace

TEST_F(PreviewScreenTest, ImageOpensFitsAndClosesWithBack)
{
    // One flat colour at 4:1, so the fitted size is easy to work out and a single pixel tells
    // image from backdrop.
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    ASSERT_TRUE(picture.save(absolute(QStringLiteral("wide.png")), "PNG"));
    EXPECT_FALSE(view->root()->isVisible());

    auto task = open({QStringLiteral("wide.png"), storedPath(QStringLiteral("wide.png")), QStringLiteral("image/png")},
                     AttachmentPreviewType::image);
    ASSERT_TRUE(processEventsUntil([&] { return presenter.active(); }));
    // The page is up but not closed yet, so the launcher's wait must still be running.
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(view->root()->isVisible());
    EXPECT_EQ(view->require(QStringLiteral("attachmentPreviewTitle"))->property("text").toString(),
              QStringLiteral("wide.png"));
    QQuickItem* image = view->require(QStringLiteral("attachmentPreviewImage"));
    EXPECT_TRUE(image->property("valid").toBool());
    EXPECT_FALSE(view->require(QStringLiteral("attachmentPreviewUnavailable"))->isVisible());

    // Fitted: the centre row is the image's green, the band above it the backdrop.
    const QImage shot = view->grab();
    keepScreenshot(shot, QStringLiteral("attachment-preview-image.png"));
    const int bodyTop = 52;
    // The 4:1 image fills the width of 800 and becomes 200 high. The body below the 52 pixel
    // header has its centre at 52 + 548 / 2 = 326.
    const int fittedHeight = 800 / 4;
    const int bodyCentre = bodyTop + (600 - bodyTop) / 2;
    EXPECT_EQ(shot.pixelColor(400, bodyCentre), QColor(0, 200, 0));
    // 326 - 100 - 10 = 216: ten pixels above the image's top edge at 226 and still well below the
    // header.
    EXPECT_EQ(shot.pixelColor(400, bodyCentre - fittedHeight / 2 - 10), QColor(0x08, 0x11, 0x1D));

    view->click(view->require(QStringLiteral("attachmentPreviewBack")));
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->opened);
    EXPECT_FALSE(view->root()->isVisible());
}

TEST_F(PreviewScreenTest, PdfShowsItsPagesAndEscapeCloses)
{
    {
        // The inner block ends the painter first and the writer after it, so the PDF is complete
        // on disk before the launcher reads it.
        QPdfWriter writer(absolute(QStringLiteral("manual.pdf")));
        QPainter painter(&writer);
        painter.drawText(200, 200, QStringLiteral("first page"));
        writer.newPage();
        painter.drawText(200, 200, QStringLiteral("second page"));
    }
    auto task = open({QStringLiteral("manual.pdf"), storedPath(QStringLiteral("manual.pdf")), std::nullopt},
                     AttachmentPreviewType::pdf);
    ASSERT_TRUE(processEventsUntil([&] { return presenter.active(); }));
    EXPECT_TRUE(view->require(QStringLiteral("attachmentPreviewPdfView"))->isVisible());
    // The document loads after the page has opened, so the count is awaited; a timeout prints the
    // status.
    ASSERT_TRUE(processEventsUntil([&] { return view->root()->property("pdfPageCount").toInt() == 2; }))
        << view->root()->property("pdfStatus").toInt();
    // The first page is drawn once the view has laid it out.
    QQuickItem* pdfView = view->require(QStringLiteral("attachmentPreviewPdfView"));
    auto* pages = qvariant_cast<QAbstractItemModel*>(pdfView->property("model"));
    ASSERT_NE(pages, nullptr);
    // Watches the page model for the rest of the test and aborts as soon as it breaks the rules of
    // Qt's item models.
    QAbstractItemModelTester tester(pages, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(pages->rowCount(), 2);
    ASSERT_TRUE(processEventsUntil([&] {
        const QImage shot = view->grab();
        // Half the view's width and 120 pixels below the header is a spot on the first page's
        // paper. Each round takes a fresh grab, as the page is drawn some time after loading.
        const QColor probe = shot.pixelColor(pdfView->width() / 2, 52 + 120);
        return probe == QColor(Qt::white);
    })) << "no page drawn";
    // The page carries its text: some ink on the first page's paper.
    QQuickItem* firstPage = view->require(QStringLiteral("attachmentPreviewPdfPage0"));
    EXPECT_TRUE(firstPage->property("rendered").toBool());
    const QImage shot = view->grab();
    // Cut to the screenshot, because a page can reach past the window and pixels outside the image
    // cannot be read.
    const QRect paper = firstPage->mapRectToScene(firstPage->boundingRect()).toAlignedRect() & shot.rect();
    bool ink = false;
    for (int y = paper.top(); y <= paper.bottom() && !ink; ++y) {
        for (int x = paper.left(); x <= paper.right() && !ink; ++x) {
            // Darker than middle grey counts as ink; white paper is 255. Both loops stop at the
            // first hit.
            ink = qGray(shot.pixel(x, y)) < 128;
        }
    }
    EXPECT_TRUE(ink) << "the first page shows no text";
    keepScreenshot(shot, QStringLiteral("attachment-preview-pdf.png"));

    QTest::keyClick(&view->window(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->opened);
}

TEST_F(PreviewScreenTest, UndecodableEmptyAndMissingFiles)
{
    QFile text(absolute(QStringLiteral("fake.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The name promises a PNG but the bytes are plain text, so only decoding can find out.
    text.write("not an image");
    text.close();
    auto task = open({QStringLiteral("fake.png"), storedPath(QStringLiteral("fake.png")), std::nullopt},
                     AttachmentPreviewType::image);
    ASSERT_TRUE(processEventsUntil([&] { return presenter.active(); }));
    QQuickItem* unavailable = view->require(QStringLiteral("attachmentPreviewUnavailable"));
    // Bytes that cannot be decoded still open the page, which then shows a message in place of the
    // image.
    EXPECT_TRUE(unavailable->isVisible());
    EXPECT_EQ(unavailable->property("text").toString(), QStringLiteral("Preview unavailable for fake.png."));
    presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));

    // A PDF the engine cannot read says so instead of an empty page.
    result.reset();
    QFile broken(absolute(QStringLiteral("broken.pdf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("%PDF-1.4 but nothing else");
    broken.close();
    auto brokenTask = open({QStringLiteral("broken.pdf"), storedPath(QStringLiteral("broken.pdf")), std::nullopt},
                           AttachmentPreviewType::pdf);
    ASSERT_TRUE(processEventsUntil([&] { return presenter.active(); }));
    // The same item serves again: the view stays loaded when a preview closes, and only its
    // content changes.
    EXPECT_TRUE(unavailable->isVisible());
    EXPECT_EQ(unavailable->property("text").toString(), QStringLiteral("Preview unavailable for broken.pdf."));
    EXPECT_EQ(view->root()->property("pdfPageCount").toInt(), 0);
    presenter.close();
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));

    // Nothing to show: the launcher says so and shows no page.
    result.reset();
    QFile(absolute(QStringLiteral("empty.png"))).open(QIODevice::WriteOnly);
    auto empty = open({QStringLiteral("empty.png"), storedPath(QStringLiteral("empty.png")), std::nullopt},
                      AttachmentPreviewType::image);
    // Waits for the result instead of active(), which an empty file never sets.
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->opened);
    EXPECT_EQ(result->message,
              QStringLiteral("No in-app preview is available for empty.png. Opened it in your default app instead."));
    EXPECT_FALSE(presenter.active());

    // The view went away: the preview cannot be shown.
    result.reset();
    // A valid image this time, so the failure can only come from the missing presenter.
    QImage(2, 2, QImage::Format_RGB32).save(absolute(QStringLiteral("p.png")), "PNG");
    auto gone = std::make_unique<AttachmentPreviewPresenter>();
    NavigatorAttachmentPreviewLauncher orphan(AttachmentPreviewPayloadLoader(layout), gone.get());
    // The launcher was given a plain pointer to this presenter, and has to notice that it is gone
    // instead of showing on it.
    gone.reset();
    const auto orphaned = corvane::testing::await(orphan.openPreview(
        {QStringLiteral("p.png"), storedPath(QStringLiteral("p.png")), std::nullopt}, AttachmentPreviewType::image));
    EXPECT_FALSE(orphaned.opened);
    EXPECT_EQ(orphaned.message, QStringLiteral("Could not preview p.png."));
}
