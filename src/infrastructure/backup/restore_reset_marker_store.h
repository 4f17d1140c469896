// The restore-reset marker: the record, kept beside the app directory, that
// tells the sync engine the local library was replaced by an import and the
// cloud must be re-seeded from it. Only the file store and the record live
// here; the protocol that reads them belongs to the sync engine.
#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane {

struct RestoreResetMarker {
    bool restoreResetRequired = true;
    QString clientRestoreId{};
    QString phase{};
    std::vector<std::pair<QString, qint64>> expectedCounts{};
    std::optional<QString> backupFingerprint{};
    std::optional<QString> backupCreatedAt{};
    std::optional<QString> restoreId{};
    std::optional<QString> syncGenerationId{};
    std::optional<QString> failureReason{};

    // Still to run or finish: required, and neither "COMPLETED" nor "FAILED".
    bool isActive() const;

    // The same marker in a new phase; the three optional overrides replace
    // their fields only when given.
    RestoreResetMarker copyWith(const QString& newPhase, std::optional<QString> newRestoreId = std::nullopt,
                                std::optional<QString> newSyncGenerationId = std::nullopt,
                                std::optional<bool> newRestoreResetRequired = std::nullopt) const;

    QByteArray toJson() const;
    // Throws RestoreResetMarkerFormatError for a document of another shape.
    static RestoreResetMarker fromJson(const QByteArray& json);

    friend bool operator==(const RestoreResetMarker&, const RestoreResetMarker&) = default;
};

class RestoreResetMarkerFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The marker file ".corvane_restore_reset_marker.json" in the parent folder
// of the app directory, so it survives the app directory being swapped.
class LocalRestoreResetMarkerStore {
public:
    static constexpr const char* kFileName = ".corvane_restore_reset_marker.json";

    // Called after each change write() makes to the file system (crash tests stop there).
    using FileSystemStepObserver = std::function<void()>;

    explicit LocalRestoreResetMarkerStore(const QString& appRootPath, FileSystemStepObserver afterEachStep = {});

    const QString& markerFilePath() const { return markerFilePath_; }

    // None when the file is missing or blank; a bad shape throws RestoreResetMarkerFormatError.
    std::optional<RestoreResetMarker> read() const;
    // Writes a ".tmp" sibling to the disk and renames it over the marker in
    // one step, so a marker is always there, old or new. Throws FileSystemException.
    void write(const RestoreResetMarker& marker) const;
    // Removes the marker and its ".tmp" sibling when present.
    void clear() const;
    // At start-up, after a write that was cut short: a complete ".tmp" with
    // no marker beside it becomes the marker; any other ".tmp" is removed.
    void repairInterruptedWrite() const;
    // At start-up: a marker that is no longer active (a reset killed between
    // writing "COMPLETED" and deleting the file) is removed. An active marker
    // and one that cannot be read stay for the sync engine.
    void removeInactiveMarker() const;

private:
    QString markerFilePath_;
    FileSystemStepObserver afterEachStep_;
};

}  // namespace corvane
