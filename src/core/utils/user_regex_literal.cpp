/*
 * Searches a text for one ASCII run by comparing two of its characters at many starting positions
 * at once, then the whole run only where both agree. The constructor works out the fold bits and
 * those two positions, and the searches only read them. A byte search goes from wide blocks to
 * narrower ones to single positions; one index passes through the stages, so each resumes where
 * the last stopped. The ASCII test is staged the same way, while the UTF-16 test is a plain loop.
 */
#include "core/utils/user_regex_literal.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define CORVANE_AVX2_SCAN 1
#endif

namespace corvane {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How common a character is in prose and code, lowest first: letters in
// their order of frequency in English, then the rest. Only a guide to which
// two characters of a run to compare first.
int commonness(char c)
{
    static constexpr std::string_view kLettersByFrequency = "etaoinshrdlcumwfgypbvkjxqz";
    if (c == ' ') {
        return 100;
    }
    const char lower = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    const size_t rank = kLettersByFrequency.find(lower);
    if (rank != std::string_view::npos) {
        // Letters run from 60 for "e" down to 35 for "z", below the space (100) and above digits
        // (20) and the rest (10), so a digit or a sign is preferred to any letter.
        return 60 - static_cast<int>(rank);
    }
    return c >= '0' && c <= '9' ? 20 : 10;
}

// The caller makes sure that needle.size() bytes can be read from `at`. Only the text's byte is
// folded, so the needle must already be lower case where a fold bit is set: "K" (0x4B) becomes
// 0x6B and equals "k".
bool matchesAt(const char* at, const std::string& needle, const std::string& foldBits)
{
    for (size_t k = 0; k < needle.size(); ++k) {
        if (char(at[k] | foldBits[k]) != needle[k]) {
            return false;
        }
    }
    return true;
}

#if defined(CORVANE_AVX2_SCAN)
// Thirty-two bytes at a time where the processor can (the library is built
// for the baseline, which has sixteen).
bool hasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// May be called only after hasAvx2() said yes. It leaves `i` at the first byte not yet looked at,
// fewer than 32 from the end.
__attribute__((target("avx2"))) bool asciiSoFarAvx2(const char* p, size_t size, size_t& i)
{
    __m256i seen = _mm256_setzero_si256();
    for (; i + 32 <= size; i += 32) {
        seen = _mm256_or_si256(seen, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    }
    return _mm256_movemask_epi8(seen) == 0;
}

__attribute__((target("avx2"))) size_t findAvx2(const char* p, size_t size, size_t& i, const std::string& needle,
                                               const std::string& foldBits, size_t anchorA, size_t anchorB)
{
    const size_t n = needle.size();
    const __m256i first = _mm256_set1_epi8(needle[anchorA]);
    const __m256i last = _mm256_set1_epi8(needle[anchorB]);
    const __m256i firstFold = _mm256_set1_epi8(foldBits[anchorA]);
    const __m256i lastFold = _mm256_set1_epi8(foldBits[anchorB]);
    // The last start in a block is i + 31 and its run ends n - 1 bytes later, so this bound keeps
    // both loads and matchesAt inside the text. With n = 5 and 40 bytes one block fits, and starts
    // 32 to 35 are left to the caller through `i`.
    for (; i + n - 1 + 32 <= size; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + anchorA));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + anchorB));
        const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstFold), first),
                                              _mm256_cmpeq_epi8(_mm256_or_si256(b, lastFold), last));
        auto candidates = static_cast<uint32_t>(_mm256_movemask_epi8(both));
        while (candidates != 0) {
            // The lowest set bit is the earliest start, so the first candidate that passes is the
            // first occurrence.
            const size_t at = i + static_cast<size_t>(__builtin_ctz(candidates));
            if (matchesAt(p + at, needle, foldBits)) {
                return at;
            }
            // Clears the lowest set bit, moving on to the next candidate.
            candidates &= candidates - 1;
        }
    }
    return std::string_view::npos;
}
#endif

}  // namespace

bool isAsciiOnly(std::string_view bytes)
{
    const char* p = bytes.data();
    const size_t size = bytes.size();
    size_t i = 0;
#if defined(CORVANE_AVX2_SCAN)
    if (hasAvx2() && !asciiSoFarAvx2(p, size, i)) {
        return false;
    }
#endif
#if defined(__SSE2__)
    __m128i seen = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        seen = _mm_or_si128(seen, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    }
    if (_mm_movemask_epi8(seen) != 0) {
        return false;
    }
#endif
    // A high bit in any remaining byte survives the ORs. An empty text leaves zero here and counts
    // as ASCII.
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
        // Letters only: with 0x20 set on other characters, "[" (0x5B) and "{" (0x7B) would compare
        // equal.
        foldBits_[i] = ignoreCase && isAsciiLetter(needle_[i]) ? char(0x20) : char(0);
    }
    for (size_t i = 1; i < needle_.size(); ++i) {
        if (commonness(needle_[i]) < commonness(needle_[anchorA_])) {
            anchorA_ = i;
        }
    }
    // Starts the second anchor at a place other than the first, so that it can differ; a run of
    // one character uses its only place for both. In "search" the first anchor is the "c" at 4
    // (49) and the second the "r" at 3 (52).
    anchorB_ = anchorA_ == 0 && needle_.size() > 1 ? 1 : 0;
    for (size_t i = 0; i < needle_.size(); ++i) {
        if (i != anchorA_ && commonness(needle_[i]) < commonness(needle_[anchorB_])) {
            anchorB_ = i;
        }
    }
}

bool AsciiLiteralScan::matchesAt(const char* at) const
{
    return corvane::matchesAt(at, needle_, foldBits_);
}

size_t AsciiLiteralScan::find(std::string_view text, size_t from) const
{
    const char* p = text.data();
    const size_t size = text.size();
    const size_t n = needle_.size();
    size_t i = from;
#if defined(CORVANE_AVX2_SCAN)
    if (hasAvx2() && size >= i + n - 1 + 32) {
        // A miss has moved `i` past the starts already ruled out.
        const size_t at = findAvx2(p, size, i, needle_, foldBits_, anchorA_, anchorB_);
        if (at != std::string_view::npos) {
            return at;
        }
    }
#endif
#if defined(__SSE2__)
    // Sixteen starting positions at a time: two bytes of the run compared at
    // once, the rest only where both agree.
    if (size >= i + n - 1 + 16) {
        const __m128i first = _mm_set1_epi8(needle_[anchorA_]);
        const __m128i last = _mm_set1_epi8(needle_[anchorB_]);
        const __m128i firstFold = _mm_set1_epi8(foldBits_[anchorA_]);
        const __m128i lastFold = _mm_set1_epi8(foldBits_[anchorB_]);
        for (; i + n - 1 + 16 <= size; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + anchorA_));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + anchorB_));
            const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), first),
                                               _mm_cmpeq_epi8(_mm_or_si128(b, lastFold), last));
            auto candidates = static_cast<unsigned>(_mm_movemask_epi8(both));
            while (candidates != 0) {
                const size_t at = i + static_cast<size_t>(__builtin_ctz(candidates));
                if (matchesAt(p + at)) {
                    return at;
                }
                candidates &= candidates - 1;
            }
        }
    }
#endif
    const char anchor = needle_[anchorA_];
    const char anchorFold = foldBits_[anchorA_];
    // Takes the starts the blocks left over, or the whole of a short text. The bound is a sum
    // because size - n would wrap around for a text shorter than the run.
    for (; i + n <= size; ++i) {
        if (char(p[i + anchorA_] | anchorFold) == anchor && matchesAt(p + i)) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool AsciiLiteralScan::mayMatch(QStringView text) const
{
    // One pass: any unit from 0x80 up ends it, so the comparisons below see
    // ASCII only (a unit that big could never equal an ASCII byte anyway).
    const size_t n = needle_.size();
    const auto size = static_cast<size_t>(text.size());
    const char16_t* units = text.utf16();
    const char16_t first = static_cast<char16_t>(needle_[0]);
    const auto firstFold = static_cast<char16_t>(foldBits_[0]);
    for (size_t i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x80) {
            return true;
        }
        // A start too near the end is passed over without ending the loop, since a later unit may
        // still be outside ASCII and make the answer true.
        if ((unit | firstFold) == first && i + n <= size) {
            size_t k = 1;
            while (k < n && (units[i + k] | char16_t(foldBits_[k])) == char16_t(needle_[k])) {
                ++k;
            }
            if (k == n) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace corvane
