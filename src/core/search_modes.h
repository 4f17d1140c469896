// The three modes of a search field (regular expression, case-sensitive,
// whole word), shared by the full and the quick search, their matchers and
// the repository, so a search's modes travel as one value.
#pragma once

namespace corvane {

struct SearchModes {
    bool regex = false;
    bool caseSensitive = false;
    bool wholeWord = false;

    bool operator==(const SearchModes& other) const = default;
};

}  // namespace corvane
