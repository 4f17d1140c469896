/*
 * Exports startApp under an unmangled C name for lookup by symbol.
 */
#include "app/app_entry.h"

extern "C" __attribute__((visibility("default"))) int corvane_app_entry(corvane::HostContext* host)
{
    return corvane::startApp(host);
}
