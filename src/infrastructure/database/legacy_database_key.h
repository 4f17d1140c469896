// The key of legacy encrypted library files, a build-time setting kept masked
// in the program and decoded only when asked for.
#pragma once

#include <QtCore/QString>

namespace corvane {

class LegacyDatabaseKey {
public:
    // 64 lower-case hexadecimal digits (32 bytes), or empty when the build
    // supplies no key. Built anew at every call.
    static QString currentHexKey();
};

}  // namespace corvane
