// A quick test that spares the regular-expression engine most texts of a
// whole-library search: a run of ASCII characters that every match of the
// pattern contains is looked for first. A text that is all ASCII and lacks
// the run cannot match. A text with other characters always goes to the
// engine, because ignoring case some of them match ASCII letters (U+212A is
// "k", U+017F is "s").
#pragma once

#include <QtCore/QStringView>

#include <string>
#include <string_view>

namespace corvane {

// Whether UTF-8 (or any) bytes are all ASCII, sixteen at a time.
bool isAsciiOnly(std::string_view bytes);

class AsciiLiteralScan {
public:
    struct Outcome {
        // The run occurs, or the text is not all ASCII: the engine decides.
        bool mayMatch = false;
        bool ascii = false;  // every byte of the text is ASCII
    };

    // `literal` is ASCII, not empty, in lower case when `ignoreCase`.
    AsciiLiteralScan(std::string literal, bool ignoreCase);

    const std::string& literal() const { return needle_; }
    Outcome scan(std::string_view text) const;
    // Over UTF-16 text (short texts: titles, notes, tag names): whether the
    // text may match, that is holds the run or is not all ASCII.
    bool mayMatch(QStringView text) const;

private:
    bool matchesAt(const char* at) const;

    std::string needle_;
    // 0x20 where a byte is compared ignoring ASCII case (ORed into the text's
    // byte, which then equals the lower-case letter only for its two cases).
    std::string foldBits_;
};

}  // namespace corvane
