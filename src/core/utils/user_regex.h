// A regular expression the user typed, in the JavaScript dialect with the
// flags multi-line, dot-all and Unicode (and ignore-case unless matching
// case), translated into an equivalent PCRE2 pattern for QRegularExpression.
// Every search that runs a user's pattern goes through this class.
#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A pattern that is not a valid JavaScript regular expression (or that the
// engine cannot run). what() is "Invalid regular expression".
class InvalidUserRegexError : public std::invalid_argument {
public:
    InvalidUserRegexError();
};

// A search over many texts met a text where the pattern ran out of its work
// limit: a result without that text would be silently incomplete.
class UserRegexTooComplexError : public std::runtime_error {
public:
    UserRegexTooComplexError();
};

// One match, offsets in UTF-16 code units of the searched text.
struct UserRegexMatch {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const UserRegexMatch& other) const = default;
};

// The first match, and whether the engine gave up on the text at its work
// limit (then there is no match, and no answer either).
struct UserRegexCheckedMatch {
    std::optional<UserRegexMatch> match;
    bool exceededWorkLimit = false;
};

// Runs of ASCII characters every match contains, the most selective first:
// each entry lists runs of which a match contains at least one (lower case
// when ignoring case).
using UserRegexRequiredRuns = std::vector<std::vector<std::string>>;

struct UserRegexCompiled;
struct UserRegexUtf8Compiled;

class UserRegex {
public:
    static const QString tooComplexMessage;  // "This regular expression is too complex to search the whole library."

    static const QString invalidPatternMessage;  // "Invalid regular expression"

    // Throws InvalidUserRegexError when the pattern does not compile.
    static UserRegex compile(const QString& pattern, bool caseSensitive);
    // A pattern that matches `text` literally.
    static QString escape(const QString& text);

    const QString& pattern() const { return pattern_; }
    bool isCaseSensitive() const { return caseSensitive_; }

    // The first match at or after `from` (an empty match counts). A match
    // that exceeds the engine's work limit (which grows with the length of
    // the text) ends as no match.
    std::optional<UserRegexMatch> firstMatch(const QString& text, qsizetype from = 0) const;
    // Every match in order, as a global JavaScript search finds them, without
    // the empty ones.
    std::vector<UserRegexMatch> nonEmptyMatches(const QString& text) const;
    // firstMatch(text), telling a text the engine gave up on from one
    // without a match. Safe to call from one thread at a time per copy.
    UserRegexCheckedMatch firstMatchChecked(const QString& text) const;
    // The same on the UTF-8 bytes of a text (offsets still in UTF-16 code
    // units of the decoded text); nullopt when the bytes are not valid
    // UTF-8, for the caller to decode them and use firstMatchChecked.
    std::optional<UserRegexCheckedMatch> firstMatchCheckedUtf8(std::string_view utf8) const;
    // What firstMatchCheckedUtf8 looks for before running the engine: a text
    // that is all ASCII and lacks every run of one entry cannot match.
    const UserRegexRequiredRuns& requiredAsciiRuns() const;
    // Runs one of which every match begins with (empty when a match may
    // begin otherwise): in ASCII text the engine is tried only where one is.
    const std::vector<std::string>& leadingAsciiRuns() const;
    // False when the text cannot match for that reason. A quick test to make
    // before firstMatchChecked over many short texts.
    bool mayMatch(QStringView text) const;

private:
    // The same pattern under growing work limits; a longer text gets a larger one.
    static constexpr size_t kMatchLimitTiers = 7;

    UserRegex(QString pattern, bool caseSensitive, std::vector<QRegularExpression> regexTiers,
              std::shared_ptr<const UserRegexCompiled> compiled,
              std::shared_ptr<const UserRegexUtf8Compiled> compiledUtf8);
    const QRegularExpression& regexFor(const QString& subject) const;
    static qint64 workLimitFor(qsizetype length);

    QString pattern_;
    bool caseSensitive_ = false;
    std::vector<QRegularExpression> regexTiers_;
    // The same pattern for the engine's own interface, which reports the
    // work limit as an error instead of as no match.
    std::shared_ptr<const UserRegexCompiled> compiled_;
    std::shared_ptr<const UserRegexUtf8Compiled> compiledUtf8_;
};

}  // namespace corvane
