#include "core/utils/user_regex_literal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool isAsciiOnly(std::string_view bytes)
{
    const char* p = bytes.data();
    const size_t size = bytes.size();
    size_t i = 0;
#if defined(__SSE2__)
    __m128i seen = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        seen = _mm_or_si128(seen, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    }
    if (_mm_movemask_epi8(seen) != 0) {
        return false;
    }
#endif
    unsigned char high = 0;
    for (; i < size; ++i) {
        high |= static_cast<unsigned char>(p[i]);
    }
    return high < 0x80;
}

AsciiLiteralScan::AsciiLiteralScan(std::string literal, bool ignoreCase) : needle_(std::move(literal))
{
    foldBits_.resize(needle_.size());
    for (size_t i = 0; i < needle_.size(); ++i) {
        foldBits_[i] = ignoreCase && isAsciiLetter(needle_[i]) ? char(0x20) : char(0);
    }
}

bool AsciiLiteralScan::matchesAt(const char* at) const
{
    for (size_t k = 0; k < needle_.size(); ++k) {
        if (char(at[k] | foldBits_[k]) != needle_[k]) {
            return false;
        }
    }
    return true;
}

AsciiLiteralScan::Outcome AsciiLiteralScan::scan(std::string_view text) const
{
    const char* p = text.data();
    const size_t size = text.size();
    const size_t n = needle_.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen starting positions at a time: the first and the last byte of
    // the run compared at once, the rest only where both agree; the bytes
    // read are ORed together on the way for the ASCII test.
    if (size >= n - 1 + 16) {
        const __m128i first = _mm_set1_epi8(needle_[0]);
        const __m128i last = _mm_set1_epi8(needle_[n - 1]);
        const __m128i firstFold = _mm_set1_epi8(foldBits_[0]);
        const __m128i lastFold = _mm_set1_epi8(foldBits_[n - 1]);
        __m128i seen = _mm_setzero_si128();
        for (; i + n - 1 + 16 <= size; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + n - 1));
            seen = _mm_or_si128(seen, a);
            const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), first),
                                               _mm_cmpeq_epi8(_mm_or_si128(b, lastFold), last));
            auto candidates = static_cast<unsigned>(_mm_movemask_epi8(both));
            while (candidates != 0) {
                if (matchesAt(p + i + static_cast<size_t>(__builtin_ctz(candidates)))) {
                    return {true, _mm_movemask_epi8(seen) == 0 && isAsciiOnly(text.substr(i))};
                }
                candidates &= candidates - 1;
            }
        }
        if (_mm_movemask_epi8(seen) != 0) {
            // Not all ASCII: the engine decides whether or not the run is found.
            return {true, false};
        }
    }
#endif
    const size_t asciiFrom = i;
    for (; i + n <= size; ++i) {
        if (matchesAt(p + i)) {
            return {true, isAsciiOnly(text.substr(asciiFrom))};
        }
    }
    const bool ascii = isAsciiOnly(text.substr(asciiFrom));
    return {!ascii, ascii};
}

bool AsciiLiteralScan::mayMatch(QStringView text) const
{
    const size_t n = needle_.size();
    const auto size = static_cast<size_t>(text.size());
    const char16_t* units = text.utf16();
    for (size_t i = 0; i < size; ++i) {
        if (units[i] >= 0x80) {
            return true;
        }
    }
    for (size_t i = 0; i + n <= size; ++i) {
        size_t k = 0;
        while (k < n && char(units[i + k] | foldBits_[k]) == needle_[k]) {
            ++k;
        }
        if (k == n) {
            return true;
        }
    }
    return false;
}

}  // namespace corvane
