// The two white-space sets of user text: what trimming removes, and what a
// "\s" run (collapsed to one space, or split at) consists of. Both differ
// from Qt's QChar::isSpace, so they are spelled out here.
#pragma once

namespace corvane::whitespace {

// Unicode White_Space and U+FEFF.
constexpr bool isTrimmed(char16_t c)
{
    if (c <= 0x20) {
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    }
    if (c < 0x85) {
        return false;
    }
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
           || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The characters of a "\s" run: like isTrimmed, but without U+0085.
constexpr bool isRun(char16_t c)
{
    return c != 0x85 && isTrimmed(c);
}

}  // namespace corvane::whitespace
