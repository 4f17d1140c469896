// What a writing job needs besides the connection: objects that live as long
// as the application. A job copies this (two pointers) instead of reaching
// back into the repository or service that posted it, so the poster may be
// destroyed while its job still waits on the worker.
#pragma once

#include "core/utils/clock.h"
#include "core/utils/id_generator.h"

#include <QtCore/QString>

namespace corvane {

struct WriteContext {
    IdGenerator* ids = nullptr;
    const Clock* clock = nullptr;

    // The time a write stores: whole milliseconds of the injected clock.
    qint64 now() const { return clock->nowMs(); }
    QString newId() const { return ids->newId(); }
};

}  // namespace corvane
