/*
 * Moves a solely owned value into a pool task that frees it; callers must std::move theirs in,
 * since a copy raises the count.
 */
#include "core/utils/background_job.h"

#include <QtCore/QThreadPool>

namespace corvane {

void releaseOnPool(std::shared_ptr<const void> value)
{
    if (value && value.use_count() == 1) {
        QThreadPool::globalInstance()->start([value = std::move(value)]() mutable { value.reset(); });
    }
}

}  // namespace corvane
