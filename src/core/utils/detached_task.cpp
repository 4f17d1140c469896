#include "core/utils/detached_task.h"

#include "core/utils/app_logger.h"

#include <cstdio>
#include <exception>

namespace corvane {

namespace {

void reportUnhandled(const std::exception_ptr& error, const QString& context)
{
    try {
        AppLogDetails details;
        if (!context.isEmpty()) {
            details.set(QStringLiteral("context"), context);
        }
        AppLogger::instance().error(QStringLiteral("unhandled zone error"), QStringLiteral("app"),
                                    AppLogValue::fromException(error), details);
    } catch (...) {
        // Logging itself failed (out of memory): nothing is left to tell but the console.
        std::fputs("corvane: an unhandled error could not be logged\n", stderr);
    }
}

QCoro::Task<> guard(QCoro::Task<> task, QString context)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUnhandled(std::current_exception(), context);
    }
}

}  // namespace

void runDetached(QCoro::Task<> task, QString context)
{
    // The guard's frame frees itself when it ends; nobody holds on to it.
    auto guarded = guard(std::move(task), std::move(context));
}

}  // namespace corvane
