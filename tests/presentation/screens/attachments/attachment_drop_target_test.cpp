// Desktop drags delivered through a real window to the drop target.
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtTest/QSignalSpy>

using corvane::testing::LoadedView;

namespace {

// Sends drag events to a window that holds one drop target and checks what the target reports. The
// inline QML is that target, with a resolver that turns a position into a surface name, or an
// empty one for the margin. drag() builds and delivers one event at a time, and the test then
// reads hoveredSurface and counts the filesDropped and filesRejected signals. Each drop follows an
// enter, since Qt Quick passes a drop on only to items that accepted the drag.
const QByteArray kHarness = R"(import QtQuick
import Corvane.App
AttachmentDropTarget {
    objectName: "dropTarget"
    width: 400; height: 300
    // Left: composer, right: selected prompt, bottom band: margin.
    surfaceResolver: function(x, y) { return y > 200 ? "" : (x < 200 ? "composer" : "selectedDialog") }
})";

// Delivery is synchronous, so the target can be checked as soon as this returns. The events only
// borrow data, which must outlive the call; a leave ignores both at and data. Any type other than
// leave, drop and enter is sent as a move.
void drag(QWindow& window, QEvent::Type type, QPointF at, QMimeData* data)
{
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&window, &leave);
    } else if (type == QEvent::Drop) {
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
    } else if (type == QEvent::DragEnter) {
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
    } else {
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
    }
}

}  // namespace

TEST(AttachmentDropTarget, ReportsSurfacesAndDropsReadableFiles)
{
    auto view = LoadedView::loadInline(kHarness, {}, QSize(400, 300));
    ASSERT_NE(view, nullptr);
    QQuickItem* target = view->root();
    // The signals belong to the QML type and are unknown to QQuickItem in C++, hence the spies by
    // signature string.
    QSignalSpy dropped(target, SIGNAL(filesDropped(QStringList)));
    QSignalSpy rejected(target, SIGNAL(filesRejected(QStringList)));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.md"));
    // Opening for writing creates the file, which is all the target needs to find it; it stays
    // empty.
    QFile(file).open(QIODevice::WriteOnly);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt"))),
                  QUrl(QStringLiteral("https://example.com/x.png"))});

    drag(view->window(), QEvent::DragEnter, {50, 50}, &data);
    EXPECT_EQ(target->property("hoveredSurface").toString(), QStringLiteral("composer"));
    // x = 300 is past the resolver's limit of 200, so the surface changes within the same drag.
    drag(view->window(), QEvent::DragMove, {300, 50}, &data);
    EXPECT_EQ(target->property("hoveredSurface").toString(), QStringLiteral("selectedDialog"));
    drag(view->window(), QEvent::DragLeave, {}, &data);
    EXPECT_EQ(target->property("hoveredSurface").toString(), QString());

    // A drop on the margin imports nothing.
    drag(view->window(), QEvent::DragEnter, {50, 250}, &data);
    drag(view->window(), QEvent::Drop, {50, 250}, &data);
    // y = 250 lies in the bottom band. The count of exactly one rejection further down shows that
    // this drop refused nothing either.
    EXPECT_EQ(dropped.count(), 0);

    // A vanished file and a link that is no local file refuse the whole drop.
    drag(view->window(), QEvent::DragEnter, {50, 50}, &data);
    drag(view->window(), QEvent::Drop, {50, 50}, &data);
    EXPECT_EQ(dropped.count(), 0);
    ASSERT_EQ(rejected.count(), 1);
    // The link is named before the vanished file although it comes last in the list. The readable
    // file gets no message, yet it is not imported.
    EXPECT_EQ(rejected.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("x.png could not be attached: it is not a local file."),
                           QStringLiteral("gone.txt could not be attached: it no longer exists.")}));

    QMimeData good;
    good.setUrls({QUrl::fromLocalFile(file)});
    drag(view->window(), QEvent::DragEnter, {50, 50}, &good);
    drag(view->window(), QEvent::Drop, {50, 50}, &good);
    // The same file is taken once it comes without the two bad entries.
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(), QStringList{file});
    EXPECT_EQ(target->property("hoveredSurface").toString(), QString());
}
