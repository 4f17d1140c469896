// What the library resolution dialog says and offers: its title and text per
// reason, the facts beside the choices (account, local and cloud counts,
// cloud history) and the four choices, each saying what it will overwrite.
#pragma once

#include "application/sync_orchestration/local_library_sync_content_detector.h"
#include "infrastructure/network/sync_state_client.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace corvane {

struct SyncResolutionState;

enum class LibraryResolutionReason { sourceChoice, syncRecovery };

enum class SyncRepairDialogAction { useLocalLibraryAsCloud, replaceLibraryFromCloud, createBackup, keepWorkingOffline };

struct LibraryResolutionContext {
    std::optional<LocalLibrarySyncContentSummary> localContent{};
    std::optional<SyncStateBootstrapResponse> syncState{};
    std::optional<QString> accountEmail{};

    // An e-mail that is not blank, or either record (even with all counts 0).
    bool hasAnyContext() const;
};

LibraryResolutionContext libraryResolutionContextFrom(const SyncResolutionState& state);

QString libraryResolutionTitle(LibraryResolutionReason reason);
QString libraryResolutionText(LibraryResolutionReason reason);
inline constexpr const char* kLibraryResolutionClosingNote =
    "Choosing one source will make it the source of truth for sync. If this device is replaced from cloud, a "
    "local safety backup will be created first.";

// "3 projects", "1 project".
QString formatEntityCount(qint64 count, const QString& noun);
// "Local library: 1 project, 0 conversations, 2 dialogs, 1 snippet."
QString formatResolutionCounts(const QString& label, qint64 projects, qint64 conversations, qint64 dialogs,
                               qint64 snippets);
// Each line only when its facts are there.
QStringList libraryResolutionContextLines(const LibraryResolutionContext& context);

struct SyncRepairChoice {
    QString title;
    QString description;
    SyncRepairDialogAction action = SyncRepairDialogAction::keepWorkingOffline;
    bool filled = false;
    QString key;
};

// The four choices in their order; "Use this device as cloud" only where
// the run would accept it.
std::vector<SyncRepairChoice> syncRepairChoices(LibraryResolutionReason reason, bool offerUseLocal = true);

}  // namespace corvane
