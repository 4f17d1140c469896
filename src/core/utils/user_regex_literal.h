// Quick tests that spare the regular-expression engine most texts of a
// whole-library search: runs of ASCII characters that every match of the
// pattern contains are looked for first, and a text that is all ASCII and
// lacks them cannot match. A text with other characters always goes to the
// engine, because ignoring case some of them match ASCII letters (U+212A is
// "k", U+017F is "s").
#pragma once

#include <QtCore/QStringView>

#include <string>
#include <string_view>

namespace corvane {

// Whether the bytes are all ASCII, sixteen at a time.
bool isAsciiOnly(std::string_view bytes);

// One run of ASCII characters, compared ignoring ASCII case if asked.
class AsciiLiteralScan {
public:
    // `literal` is ASCII and not empty, in lower case when `ignoreCase`.
    AsciiLiteralScan(std::string literal, bool ignoreCase);

    // Whether the run occurs in the bytes (read as ASCII).
    bool occursIn(std::string_view text) const { return find(text, 0) != std::string_view::npos; }
    // Where it first occurs from `from` on, or npos.
    size_t find(std::string_view text, size_t from) const;
    size_t size() const { return needle_.size(); }
    // Whether UTF-16 text may match: it holds the run or is not all ASCII.
    bool mayMatch(QStringView text) const;

private:
    bool matchesAt(const char* at) const;

    std::string needle_;
    // The two positions of the run compared first, sixteen or thirty-two
    // starting positions at a time: those of its least common characters.
    size_t anchorA_ = 0;
    size_t anchorB_ = 0;
    // 0x20 where a byte is compared ignoring ASCII case (ORed into the text's
    // byte, which then equals the lower-case letter only for its two cases).
    std::string foldBits_;
};

}  // namespace corvane
