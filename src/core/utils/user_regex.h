// A regular expression the user typed, in the JavaScript dialect with the
// flags multi-line, dot-all and Unicode (and ignore-case unless matching
// case), translated into an equivalent PCRE2 pattern for QRegularExpression.
// Every search that runs a user's pattern goes through this class.
#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace corvane {

// A pattern that is not a valid JavaScript regular expression (or that the
// engine cannot run). what() is "Invalid regular expression".
class InvalidUserRegexError : public std::invalid_argument {
public:
    InvalidUserRegexError();
};

// One match, offsets in UTF-16 code units of the searched text.
struct UserRegexMatch {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const UserRegexMatch& other) const = default;
};

class UserRegex {
public:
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

private:
    // The same pattern under growing work limits; a longer text gets a larger one.
    static constexpr size_t kMatchLimitTiers = 7;

    UserRegex(QString pattern, bool caseSensitive, std::vector<QRegularExpression> regexTiers);
    const QRegularExpression& regexFor(const QString& subject) const;

    QString pattern_;
    bool caseSensitive_ = false;
    std::vector<QRegularExpression> regexTiers_;
};

}  // namespace corvane
