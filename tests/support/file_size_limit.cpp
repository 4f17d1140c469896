/*
 * Forks so that the lowered limit binds the child alone, and brings the answer of the work back as
 * an exit status: 0 for true, 1 for false. Anything the work changes in memory stays in the child.
 */
#include "file_size_limit.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::testing {

std::optional<bool> runWithFileSizeLimit(off_t limitBytes, const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        // By default this signal ends the process before write() could return its error.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(3);
        }
        // _exit: the parent's atexit handlers and buffers are not the child's to run.
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    // Status 3, a failed setrlimit, lands here too, as does death by a signal.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        return std::nullopt;
    }
    return WEXITSTATUS(status) == 0;
}

}  // namespace corvane::testing
