// Drop rules, the import counter and downloads into a real Downloads folder.
#include "infrastructure/media/attachment_intake.h"

#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPromise>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

using namespace corvane;
using corvane::testing::await;

namespace {

using Surface = std::optional<AttachmentDropSurface>;

// Returns void because ASSERT_TRUE needs that. A failure here ends only this helper, and the
// calling test runs on, already marked as failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// A missing file and an empty one both read as empty bytes, so compare only against content that
// is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(DesktopAttachmentDropTarget, HoverChangesAndDrops)
{
    QTemporaryDir dir;
    // Left half: the composer; right half: the selected prompt; below 100: margin.
    const auto resolver = [](QPointF p) -> Surface {
        if (p.y() > 100) {
            return std::nullopt;
        }
        return p.x() < 50 ? AttachmentDropSurface::composer : AttachmentDropSurface::selectedDialog;
    };
    // The callbacks only record. In hovers, an empty optional means that the highlight was taken
    // away.
    QList<Surface> hovers;
    QList<QStringList> drops;
    QStringList rejections;
    DesktopAttachmentDropTarget target(
        resolver, [&](Surface s) { hovers.append(s); }, [&](const QStringList& paths) { drops.append(paths); },
        [&](const QStringList& messages) { rejections.append(messages); });

    // Five calls give four hover reports: the move from x 10 to x 20 stays on the composer and is
    // not repeated. Leaving resets the remembered surface, so coming back to x 80 is reported
    // again.
    target.dragMoved({10, 10});
    target.dragMoved({20, 10});
    target.dragMoved({80, 10});
    target.dragLeft();
    target.dragMoved({80, 10});
    EXPECT_EQ(hovers, (QList<Surface>{AttachmentDropSurface::composer, AttachmentDropSurface::selectedDialog,
                                      std::nullopt, AttachmentDropSurface::selectedDialog}));

    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.png"));
    writeFile(a, "a");
    writeFile(b, "b");
    // On the margin: nothing imported, highlight cleared.
    hovers.clear();
    // The last hover was the selected prompt, so this drop at y 500 has a highlight to clear and
    // reports exactly one empty surface.
    target.dropped({10, 500}, {a});
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_EQ(hovers, (QList<Surface>{std::nullopt}));

    // Readable files are dropped in order.
    target.dropped({10, 10}, {b, QString(), a});
    // The empty path between the two files is passed over without a rejection, and the order stays
    // b, a as given rather than sorted. The size check is fatal because the first drop is read
    // next.
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0], (QStringList{b, a}));

    // Unreadable items are reported one by one, and then nothing of that drop is dropped.
    const QString locked = dir.filePath(QStringLiteral("locked.txt"));
    writeFile(locked, "l");
    // Leaves the owner write permission only, so opening the file for reading fails for an
    // ordinary user.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    const bool canReadAnyway = QFile(locked).open(QIODevice::ReadOnly);  // root reads everything
    // Messages handed in by the caller come first, then one for each bad path in the order of the
    // list. The readable b and a do not get through, so the number of drops stays at 1.
    target.dropped({10, 10}, {b, QString(), dir.filePath(QStringLiteral("gone.txt")), dir.path(),
                              QStringLiteral("/dev/null"), locked, a},
                   {QStringLiteral("x.png could not be attached: it is not a local file.")});
    EXPECT_EQ(drops.size(), 1);
    QStringList expected{QStringLiteral("x.png could not be attached: it is not a local file."),
                         QStringLiteral("gone.txt could not be attached: it no longer exists."),
                         dir.path().section(QLatin1Char('/'), -1) +
                             QStringLiteral(" could not be attached: folders cannot be attached."),
                         QStringLiteral("null could not be attached: it is not a regular file.")};
    if (!canReadAnyway) {
        expected.append(QStringLiteral("locked.txt could not be attached: permission to read it was denied."));
    }
    // The list was never cleared, so this also shows that the earlier drops rejected nothing.
    EXPECT_EQ(rejections, expected);

    // Disabled: neither hover nor drop.
    hovers.clear();
    // The hover list is emptied before this call, so the check below also covers disabling itself,
    // which must not report a surface.
    target.setEnabled(false);
    target.dragMoved({10, 10});
    target.dropped({10, 10}, {a});
    EXPECT_TRUE(hovers.isEmpty());
    EXPECT_EQ(drops.size(), 1);
}

TEST(AttachmentImportActivity, CountsOverlappingImports)
{
    AttachmentImportActivity activity;
    QSignalSpy changed(&activity, &AttachmentImportActivity::changed);
    // The promises let the test decide when each import ends, and in which order.
    QPromise<int> first;
    QPromise<int> second;
    first.start();
    second.start();
    // The future is a parameter and not a capture, so the coroutine keeps its own copy across the
    // suspension.
    auto wait = [](QFuture<int> future) -> QCoro::Task<int> { co_return co_await future; };
    // Both imports belong to the same dialog, so their counts add up: 2 + 3 = 5.
    auto one = activity.track(QStringLiteral("d"), 2, wait(first.future()));
    auto two = activity.track(QStringLiteral("d"), 3, wait(second.future()));
    // Tasks start eagerly: both counts are in.
    EXPECT_EQ(activity.pendingImportCountForDialog(QStringLiteral("d")), 5);
    first.addResult(7);
    first.finish();
    // The result passes through track() unchanged, and only this import's own 2 is taken off,
    // which leaves 3.
    EXPECT_EQ(await(std::move(one)), 7);
    EXPECT_EQ(activity.pendingImportCountForDialog(QStringLiteral("d")), 3);
    // A failed import must give its count back as well, or the dialog would show as loading for
    // ever. The exception still reaches whoever awaits the task.
    second.setException(std::make_exception_ptr(std::runtime_error("copy failed")));
    second.finish();
    EXPECT_THROW(await(std::move(two)), std::runtime_error);
    EXPECT_FALSE(activity.isLoadingForDialog(QStringLiteral("d")));
    // One signal for each start and one for each end, the failed import included: 2 + 2 = 4.
    EXPECT_EQ(changed.count(), 4);

    // With a count of zero or an empty dialog id there is nothing to show, so the task still runs
    // and returns its value but changed() stays at 4.
    auto immediate = []() -> QCoro::Task<int> { co_return 1; };
    EXPECT_EQ(await(activity.track(QStringLiteral("d"), 0, immediate())), 1);
    EXPECT_EQ(await(activity.track(QString(), 4, immediate())), 1);
    EXPECT_EQ(changed.count(), 4);
}

TEST(DownloadStoredAttachment, FreeNamesAndFailures)
{
    QTemporaryDir dir;
    const AppStorageLayout layout(dir.filePath(QStringLiteral("library")));
    ASSERT_TRUE(QDir().mkpath(layout.attachmentsDirectoryPath() + QStringLiteral("/ab")));
    // Left uncreated on purpose of the first download, which has to make both levels of this path.
    const QString downloads = dir.filePath(QStringLiteral("home/Downloads"));
    // Writes the file under the layout's root but returns the relative path, the form in which
    // downloadStoredAttachment() takes it.
    const auto stored = [&](const QString& name, const QByteArray& bytes) {
        writeFile(layout.resolveStoragePath(QStringLiteral("attachments/ab/") + name), bytes);
        return QStringLiteral("attachments/ab/") + name;
    };
    const auto download = [&](const QString& name, const QString& storagePath) {
        return await(downloadStoredAttachment(name, layout, storagePath, downloads));
    };

    const QString report = stored(QStringLiteral("x_report.pdf"), "%PDF-1");
    // The folder is made when missing; then " (n)" while the name is taken.
    EXPECT_EQ(download(QStringLiteral("report.pdf"), report), downloads + QStringLiteral("/report.pdf"));
    // With "report.pdf" taken by the first download and "report (1).pdf" by this foreign file, the
    // next free name is "report (2).pdf". The contents are compared afterwards to show that the
    // foreign file was not overwritten.
    writeFile(downloads + QStringLiteral("/report (1).pdf"), "other");
    EXPECT_EQ(download(QStringLiteral("report.pdf"), report), downloads + QStringLiteral("/report (2).pdf"));
    EXPECT_EQ(readFile(downloads + QStringLiteral("/report (2).pdf")), QByteArray("%PDF-1"));
    EXPECT_EQ(readFile(downloads + QStringLiteral("/report (1).pdf")), QByteArray("other"));

    const QString archive = stored(QStringLiteral("a.tar.gz"), "gz");
    EXPECT_EQ(download(QStringLiteral("archive.tar.gz"), archive), downloads + QStringLiteral("/archive.tar.gz"));
    // The number goes before the last suffix only, so "archive.tar.gz" becomes "archive.tar
    // (1).gz".
    EXPECT_EQ(download(QStringLiteral("archive.tar.gz"), archive), downloads + QStringLiteral("/archive.tar (1).gz"));

    // A name from the database never picks the folder.
    EXPECT_EQ(download(QStringLiteral("../../evil.sh"), archive), downloads + QStringLiteral("/evil.sh"));
    // Only the last part of a name is used, and ".." leaves nothing usable, so the fixed name
    // "attachment" takes its place.
    EXPECT_EQ(download(QStringLiteral(".."), archive), downloads + QStringLiteral("/attachment"));

    // Taken before the failing downloads and compared after them: none may leave an extra file,
    // not even an empty one.
    const int before = int(QDir(downloads).entryList(QDir::Files).size());
    // A missing source, an empty file, a path leading out of the store and a blank path all give
    // an empty result. An exception would come out of await() and fail the test.
    EXPECT_EQ(download(QStringLiteral("gone.pdf"), QStringLiteral("attachments/ab/gone.pdf")), std::nullopt);
    EXPECT_EQ(download(QStringLiteral("empty.txt"), stored(QStringLiteral("empty.txt"), {})), std::nullopt);
    EXPECT_EQ(download(QStringLiteral("p"), QStringLiteral("../outside")), std::nullopt);
    EXPECT_EQ(download(QStringLiteral("p"), QStringLiteral("  ")), std::nullopt);
    // Calls the function directly because the helper always passes a folder. The stored report is
    // valid, so the absent folder is the only reason for the empty result.
    EXPECT_EQ(await(downloadStoredAttachment(QStringLiteral("r.pdf"), layout, report, std::nullopt)), std::nullopt);
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files).size(), before);
}
