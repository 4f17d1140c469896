// Starting asynchronous work that nobody awaits: whatever escapes it is logged
// as an unhandled error instead of reaching Qt's event loop.
#pragma once

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

namespace corvane {

// Lets the task run to its end. An exception that escapes it is logged at
// level error as "unhandled zone error" in category "app", with the context
// (when given) in the details.
void runDetached(QCoro::Task<> task, QString context = {});

}  // namespace corvane
