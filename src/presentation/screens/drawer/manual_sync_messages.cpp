/*
 * Turns the counts and dispositions of one manual sync into a sentence and a tone for a toast.
 * Both entry points reduce the outcome with derive() and then walk down a ladder of checks where
 * the first match wins, so the order of the checks decides which fact the user hears. The sentence
 * is put together from small builders that handle plurals and leave out parts whose count is zero.
 * The two ladders are separate, so a new disposition has to be considered in both.
 */
#include "presentation/screens/drawer/manual_sync_messages.h"

#include "presentation/widgets/app_toast_controller.h"

namespace corvane {

namespace {

using R = SyncOrchestratorResultDisposition;
using Push = ForegroundSyncPushDisposition;
using Pull = ForegroundSyncPullDisposition;

QString noun(int n)
{
    return n == 1 ? QStringLiteral("change") : QStringLiteral("changes");
}

// Used for runs without local problems. A zero count drops its half: 2 synced and 1 pulled give
// "Synced 2 local changes and 1 remote change.", while 0 and 1 give "Pulled 1 remote change."
QString clean(int s, int p)
{
    if (s == 0 && p == 0) {
        return QStringLiteral("You're up to date.");
    }
    if (s == 0) {
        return QStringLiteral("Pulled %1 remote %2.").arg(p).arg(noun(p));
    }
    if (p == 0) {
        return QStringLiteral("Synced %1 local %2.").arg(s).arg(noun(s));
    }
    return QStringLiteral("Synced %1 local %2 and %3 remote %4.").arg(s).arg(noun(s)).arg(p).arg(noun(p));
}

// The wording for runs with local problems: two zeros give "Sync finished." because "up to date"
// would be untrue there.
QString finished(int s, int p)
{
    if (s == 0 && p == 0) {
        return QStringLiteral("Sync finished.");
    }
    if (s == 0) {
        return QStringLiteral("Sync finished with %1 remote %2 pulled.").arg(p).arg(noun(p));
    }
    if (p == 0) {
        return QStringLiteral("Sync finished with %1 local %2 synced.").arg(s).arg(noun(s));
    }
    return QStringLiteral("Sync finished with %1 local %2 synced and %3 remote %4 pulled.")
        .arg(s)
        .arg(noun(s))
        .arg(p)
        .arg(noun(p));
}

QString handled(int a)
{
    if (a == 0) {
        return {};
    }
    return QStringLiteral("Preserved %1 local %2 as %3.")
        .arg(a)
        .arg(a == 1 ? QStringLiteral("conflict") : QStringLiteral("conflicts"))
        .arg(a == 1 ? QStringLiteral("a new copy") : QStringLiteral("new copies"));
}

// Brings its own trailing space, so a zero count leaves no double space before the next sentence.
QString lead(int a)
{
    return a == 0 ? QString() : handled(a) + QLatin1Char(' ');
}

struct Derived {
    int s = 0;
    int a = 0;
    int p = 0;
    bool localProblems = false;
    bool newerVersionNeeded = false;
};

// Without a pull result the pulled count stays 0 and newerVersionNeeded stays false. One nonzero
// count of the four failure counts is enough to set localProblems.
Derived derive(const ManualSyncOutcome& o)
{
    Derived d;
    d.s = o.summary.successCount;
    d.a = o.summary.autoHandledConflictCount;
    d.p = o.pullResult ? o.pullResult->appliedCount : 0;
    d.localProblems = o.summary.retryableFailureCount > 0 || o.summary.permanentFailureCount > 0
                      || o.summary.unsupportedCount > 0 || o.failedMutationCount > 0;
    d.newerVersionNeeded = o.pullResult && o.pullResult->skippedUnsupportedCount > 0;
    return d;
}

// One blocked half, push or pull, is enough.
bool legalAcceptanceBlocked(const ManualSyncOutcome& o)
{
    return o.pushDisposition == Push::blockedLegalAcceptanceRequired
           || o.pullDisposition == Pull::blockedLegalAcceptanceRequired;
}

bool legalStatusBlocked(const ManualSyncOutcome& o)
{
    return o.pushDisposition == Push::blockedLegalStatusUnavailable
           || o.pullDisposition == Pull::blockedLegalStatusUnavailable;
}

}  // namespace

QString manualSyncOutcomeMessage(const ManualSyncOutcome& o)
{
    const Derived d = derive(o);
    if (o.pullPhase == ManualSyncPullPhase::failed) {
        if (d.localProblems) {
            return QStringLiteral("Sync did not finish. Some local changes could not sync, and remote sync failed.");
        }
        if (d.s == 0) {
            return lead(d.a) + QStringLiteral("Remote sync failed.");
        }
        // With 2 synced changes and 1 preserved conflict this reads "Local changes synced.
        // Preserved 1 local conflict as a new copy. Remote sync failed."
        return QStringLiteral("Local changes synced. ") + lead(d.a) + QStringLiteral("Remote sync failed.");
    }
    if (o.resultDisposition == R::promotedLocalLibrary) {
        return QStringLiteral("Logged in and synced your local library.");
    }
    if (o.resultDisposition == R::pulledCloudLibrary) {
        return QStringLiteral("Pulled your cloud library.");
    }
    // Acceptance is tested before status, so when one half waits for acceptance and the other has
    // no legal status, the user is told about the step they can take.
    if (o.resultDisposition == R::blockedLegal || legalAcceptanceBlocked(o)) {
        return QStringLiteral("Legal terms must be accepted before syncing.");
    }
    if (legalStatusBlocked(o) || o.resultDisposition == R::failed) {
        return QStringLiteral("Sync is unavailable right now. Check your connection and try again.");
    }
    // A run the server's restore held back did nothing: not "up to date".
    if (o.resultDisposition == R::blockedRestoreInProgress) {
        return QStringLiteral("A cloud restore is still in progress. Try again shortly.");
    }
    if (o.isNotConfiguredOrAuthenticated()) {
        return QStringLiteral("Sync is not configured or authenticated.");
    }
    if (d.localProblems && d.newerVersionNeeded) {
        return finished(d.s, d.p) + QLatin1Char(' ') + lead(d.a) + QStringLiteral("Some changes could not sync.");
    }
    if (d.localProblems) {
        return finished(d.s, d.p) + QLatin1Char(' ') + lead(d.a)
               + QStringLiteral("Some local changes will retry later or could not sync.");
    }
    if (d.newerVersionNeeded) {
        // clean(0, 0) would say "You're up to date." right before the news that some changes were
        // not taken in, so it is left out.
        if (d.s == 0 && d.p == 0) {
            return lead(d.a) + QStringLiteral("Some remote changes need a newer app version.");
        }
        return clean(d.s, d.p) + QLatin1Char(' ') + lead(d.a) + QStringLiteral("Some remote changes need a newer app version.");
    }
    if (d.a == 0) {
        if (o.pullResult && o.pullResult->skippedStaleCount > 0 && d.s == 0 && d.p == 0) {
            return QStringLiteral("You're up to date. Some stale remote changes were skipped.");
        }
        return clean(d.s, d.p);
    }
    // Conflicts were handled but nothing else moved, so clean() and its "up to date" are skipped
    // here too.
    if (d.s == 0 && d.p == 0) {
        return handled(d.a);
    }
    return clean(d.s, d.p) + QLatin1Char(' ') + handled(d.a);
}

// Mixed results do not count as success: 3 synced changes with 1 failed mutation give Info.
int manualSyncOutcomeTone(const ManualSyncOutcome& o)
{
    const Derived d = derive(o);
    if (o.pullPhase == ManualSyncPullPhase::failed) {
        return AppToastTone::Error;
    }
    if (d.localProblems || d.newerVersionNeeded || o.resultDisposition == R::blockedLegal
        || o.resultDisposition == R::failed || legalAcceptanceBlocked(o) || legalStatusBlocked(o)) {
        return AppToastTone::Info;
    }
    if (d.s >= 1 || d.a >= 1 || d.p >= 1) {
        return AppToastTone::Success;
    }
    return AppToastTone::Info;
}

}  // namespace corvane
