// The one toast that tells the user how a manual sync went.
#pragma once

#include "application/sync_orchestration/manual_sync_outcome.h"

#include <QtCore/QString>

namespace corvane {

QString manualSyncOutcomeMessage(const ManualSyncOutcome& outcome);
// An AppToastTone value.
int manualSyncOutcomeTone(const ManualSyncOutcome& outcome);

}  // namespace corvane
