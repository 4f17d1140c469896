// An e-mail address shown without giving it away: "jo***@e***.com".
#pragma once

#include <QtCore/QString>

#include <optional>

namespace corvane {

// None for absent or blank text and for text without a usable "@" (none,
// first or last). The local part keeps its first two characters (one when
// it has at most two); the domain keeps its first character and everything
// from its first dot on, or is shown whole when it has no dot.
std::optional<QString> maskedEmail(const std::optional<QString>& email);

}  // namespace corvane
