#include "presentation/screens/workspace/library_resolution.h"

#include "application/sync_orchestration/sync_resolution_state_controller.h"

namespace corvane {

bool LibraryResolutionContext::hasAnyContext() const
{
    return (accountEmail && !accountEmail->trimmed().isEmpty()) || localContent.has_value() || syncState.has_value();
}

LibraryResolutionContext libraryResolutionContextFrom(const SyncResolutionState& state)
{
    return {.localContent = state.localContent, .syncState = state.syncState, .accountEmail = state.userEmail};
}

QString libraryResolutionTitle(LibraryResolutionReason reason)
{
    return reason == LibraryResolutionReason::sourceChoice ? QStringLiteral("Sync needs your choice")
                                                           : QStringLiteral("Sync needs recovery");
}

QString libraryResolutionText(LibraryResolutionReason reason)
{
    return reason == LibraryResolutionReason::sourceChoice
               ? QStringLiteral("This device has a local library, and your account already has a cloud library. "
                                "Choose which one should become the source of truth for sync.")
               : QStringLiteral("This device belongs to your account, but sync cannot safely continue automatically.");
}

QString formatEntityCount(qint64 count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString formatResolutionCounts(const QString& label, qint64 projects, qint64 conversations, qint64 dialogs,
                               qint64 snippets)
{
    return label + QStringLiteral(": ") + formatEntityCount(projects, QStringLiteral("project")) + QStringLiteral(", ")
           + formatEntityCount(conversations, QStringLiteral("conversation")) + QStringLiteral(", ")
           + formatEntityCount(dialogs, QStringLiteral("dialog")) + QStringLiteral(", ")
           + formatEntityCount(snippets, QStringLiteral("snippet")) + QLatin1Char('.');
}

QStringList libraryResolutionContextLines(const LibraryResolutionContext& context)
{
    QStringList lines;
    if (context.accountEmail && !context.accountEmail->trimmed().isEmpty()) {
        lines << QStringLiteral("Account: ") + context.accountEmail->trimmed();
    }
    if (const auto& local = context.localContent) {
        lines << formatResolutionCounts(QStringLiteral("Local library"), local->activeProjects,
                                        local->activeConversations, local->activeDialogs,
                                        local->activeSnippets);
    }
    if (const auto& state = context.syncState) {
        const SyncVisibleEntityCounts& cloud = state->visibleCounts;
        lines << formatResolutionCounts(QStringLiteral("Cloud library"), cloud.projects, cloud.conversations,
                                        cloud.dialogs, cloud.snippets);
        if (state->latestCommitId) {
            lines << QStringLiteral("Cloud history: established, latest commit ") + QString::number(*state->latestCommitId)
                         + QLatin1Char('.');
        } else {
            lines << QStringLiteral("Cloud history: ")
                         + (state->isPristine && !state->hasCloudHistory ? QStringLiteral("pristine")
                                                                         : QStringLiteral("established"))
                         + QLatin1Char('.');
        }
    }
    return lines;
}

std::vector<SyncRepairChoice> syncRepairChoices(LibraryResolutionReason reason, bool offerUseLocal)
{
    std::vector<SyncRepairChoice> choices;
    if (offerUseLocal) {
        choices.push_back({QStringLiteral("Use this device as cloud"),
                           reason == LibraryResolutionReason::sourceChoice
                               ? QStringLiteral("Makes this device the source of truth for sync.")
                               : QStringLiteral("Replaces cloud data with this device's library."),
                           SyncRepairDialogAction::useLocalLibraryAsCloud, true,
                           QStringLiteral("syncRepairUseLocalAsCloudButton")});
    }
    choices.push_back({QStringLiteral("Replace this device from cloud"),
                       QStringLiteral("Creates a local safety backup, then downloads the cloud library."),
                       SyncRepairDialogAction::replaceLibraryFromCloud, false,
                       QStringLiteral("syncRepairReplaceFromCloudButton")});
    choices.push_back({QStringLiteral("Export backup"), QStringLiteral("Exports this local library before repairing."),
                       SyncRepairDialogAction::createBackup, false, QStringLiteral("syncRepairCreateBackupButton")});
    choices.push_back({QStringLiteral("Keep working offline"),
                       QStringLiteral("Keeps the workspace usable and leaves cloud sync paused."),
                       SyncRepairDialogAction::keepWorkingOffline, false,
                       QStringLiteral("syncRepairKeepWorkingOfflineButton")});
    return choices;
}

}  // namespace corvane
