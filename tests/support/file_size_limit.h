// A full disk without mounting anything: work run in a child process whose
// files cannot grow past a limit, so writes beyond it fail with EFBIG.
#pragma once

#include <functional>
#include <optional>

#include <sys/types.h>

namespace corvane::testing {

// Forks, lowers RLIMIT_FSIZE to `limitBytes` (with SIGXFSZ ignored) and runs
// `work` in the child. Returns what `work` returned, or nullopt when the
// child did not end normally. The child must not touch the database worker
// or the event loop of the parent.
std::optional<bool> runWithFileSizeLimit(off_t limitBytes, const std::function<bool()>& work);

}  // namespace corvane::testing
