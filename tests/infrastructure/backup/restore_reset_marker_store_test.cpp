// The marker file beside the app directory: written whole, read back, cleared.
#include "infrastructure/backup/restore_reset_marker_store.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace corvane {
namespace {

TEST(RestoreResetMarkerStoreTest, WritesBesideTheAppDirectoryReadsBackAndClears)
{
    QTemporaryDir dir;
    const LocalRestoreResetMarkerStore store(dir.filePath(QStringLiteral("parent/Corvane/")));
    EXPECT_EQ(store.markerFilePath(), dir.filePath(QStringLiteral("parent/.corvane_restore_reset_marker.json")));
    EXPECT_FALSE(store.read().has_value());

    RestoreResetMarker marker;
    marker.clientRestoreId = QStringLiteral("0b7c3a52-7d0e-4f0c-9d8e-1a2b3c4d5e6f");
    marker.phase = QStringLiteral("IMPORT_STARTED");
    marker.expectedCounts = {{QStringLiteral("projects"), 2}, {QStringLiteral("conversations"), 5}};
    marker.backupFingerprint = QStringLiteral("sha256:abc");
    marker.backupCreatedAt = QStringLiteral("2026-03-07T09:05:02.041Z");
    store.write(marker);
    EXPECT_EQ(store.read(), marker);
    EXPECT_FALSE(QFile::exists(store.markerFilePath() + QStringLiteral(".tmp")));

    const RestoreResetMarker next = marker.copyWith(QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED"));
    store.write(next);
    EXPECT_EQ(store.read()->phase, QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED"));
    EXPECT_EQ(store.read()->expectedCounts, marker.expectedCounts);

    QFile leftover(store.markerFilePath() + QStringLiteral(".tmp"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    store.clear();
    EXPECT_FALSE(QFile::exists(store.markerFilePath()));
    EXPECT_FALSE(QFile::exists(store.markerFilePath() + QStringLiteral(".tmp")));
}

TEST(RestoreResetMarkerStoreTest, BlankFileIsNoMarkerAndAnotherShapeIsAnError)
{
    QTemporaryDir dir;
    const LocalRestoreResetMarkerStore store(dir.filePath(QStringLiteral("Corvane")));
    const auto put = [&](const QByteArray& content) {
        QFile file(store.markerFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    put("  \n");
    EXPECT_FALSE(store.read().has_value());
    for (const QByteArray& bad : {QByteArray("[1]"), QByteArray("{\"phase\": 3}"), QByteArray("{not json")}) {
        put(bad);
        EXPECT_THROW(store.read(), RestoreResetMarkerFormatError) << bad.constData();
    }
}

}  // namespace
}  // namespace corvane
