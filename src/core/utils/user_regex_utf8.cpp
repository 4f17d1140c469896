// The user's pattern run directly on UTF-8 text as SQLite stores it, so a
// whole-library scan neither decodes nor copies the texts that do not match.
// The same translated pattern and options as the UTF-16 engine, so both find
// the same matches; offsets are given in UTF-16 code units all the same.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/utils/user_regex.h"
#include "core/utils/user_regex_literal.h"

#include <algorithm>
#include <array>

namespace corvane {

struct UserRegexUtf8Compiled {
    pcre2_code* code = nullptr;
    // The same pattern anchored, tried at each place where a leading run
    // occurs (a match that begins there is the one the search finds there).
    pcre2_code* anchored = nullptr;
    std::vector<std::string> leadingRuns;
    std::vector<AsciiLiteralScan> leadingScans;
    UserRegexRequiredRuns requiredRuns;
    // The same runs, ready to look for: every entry must have one found.
    std::vector<std::vector<AsciiLiteralScan>> scans;

    // Whether all ASCII text may match: it holds a run of every entry.
    bool asciiMayMatch(std::string_view text) const
    {
        for (const std::vector<AsciiLiteralScan>& anyOf : scans) {
            if (std::none_of(anyOf.begin(), anyOf.end(),
                             [&](const AsciiLiteralScan& run) { return run.occursIn(text); })) {
                return false;
            }
        }
        return true;
    }

    ~UserRegexUtf8Compiled()
    {
        pcre2_code_free(anchored);
        pcre2_code_free(code);
    }
};

namespace {

struct Pcre2Utf8ThreadState {
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;

    Pcre2Utf8ThreadState()
    {
        data = pcre2_match_data_create(32, nullptr);
        context = pcre2_match_context_create(nullptr);
        // The UTF-16 engine's stack size, so deep patterns behave alike.
        stack = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~Pcre2Utf8ThreadState()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
};

Pcre2Utf8ThreadState& threadState()
{
    thread_local Pcre2Utf8ThreadState state;
    return state;
}

// UTF-16 code units of valid UTF-8 bytes: one per sequence, two for those of
// four bytes (outside the basic plane).
constexpr size_t kLeadingRunMinimum = 3;
constexpr size_t kMaxLeadingRuns = 8;

qsizetype utf16Length(const unsigned char* bytes, size_t size)
{
    qsizetype units = 0;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = bytes[i];
        units += (b & 0xC0) != 0x80 ? 1 : 0;
        units += b >= 0xF0 ? 1 : 0;
    }
    return units;
}

// The first match in ASCII text, tried where a leading run occurs, in order
// of position: the match the engine's own search finds, as no match can
// begin anywhere else. Each try has the whole work limit, never less than
// that search would have had left at that place.
int matchAtLeadingRuns(const UserRegexUtf8Compiled& compiled, std::string_view text, pcre2_match_data* data,
                       pcre2_match_context* context)
{
    const std::vector<AsciiLiteralScan>& scans = compiled.leadingScans;
    std::array<size_t, kMaxLeadingRuns> next{};
    size_t count = std::min(scans.size(), next.size());
    for (size_t i = 0; i < count; ++i) {
        next[i] = scans[i].find(text, 0);
    }
    for (;;) {
        const size_t at = *std::min_element(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(count));
        if (at == std::string_view::npos) {
            return PCRE2_ERROR_NOMATCH;
        }
        const int rc = pcre2_match(compiled.anchored, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at,
                                   PCRE2_NO_UTF_CHECK, data, context);
        if (rc != PCRE2_ERROR_NOMATCH) {
            return rc;
        }
        for (size_t i = 0; i < count; ++i) {
            if (next[i] == at) {
                next[i] = scans[i].find(text, at + 1);
            }
        }
    }
}

}  // namespace

std::shared_ptr<const UserRegexUtf8Compiled> compileUserRegexUtf8(const QString& translated, bool caseSensitive,
                                                                   UserRegexRequiredRuns requiredRuns,
                                                                   std::vector<std::string> leadingRuns)
{
    uint32_t options = PCRE2_UTF | PCRE2_DOTALL;
    if (!caseSensitive) {
        options |= PCRE2_CASELESS;
    }
    const QByteArray pattern = translated.toUtf8();
    int error = 0;
    PCRE2_SIZE offset = 0;
    auto compiled = std::make_shared<UserRegexUtf8Compiled>();
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()),
                                   static_cast<PCRE2_SIZE>(pattern.size()), options, &error, &offset, nullptr);
    if (!compiled->code) {
        return nullptr;
    }
    pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter runs
    for (const std::vector<std::string>& anyOf : requiredRuns) {
        std::vector<AsciiLiteralScan>& scans = compiled->scans.emplace_back();
        for (const std::string& run : anyOf) {
            scans.emplace_back(run, !caseSensitive);
        }
    }
    compiled->requiredRuns = std::move(requiredRuns);
    // Only runs of some length are rare enough that trying the engine at
    // each of them beats its own search for a first character.
    const bool selective = !leadingRuns.empty() && leadingRuns.size() <= kMaxLeadingRuns
                           && std::all_of(leadingRuns.begin(), leadingRuns.end(),
                                          [](const std::string& run) { return run.size() >= kLeadingRunMinimum; });
    if (selective) {
        compiled->anchored = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()),
                                           static_cast<PCRE2_SIZE>(pattern.size()), options | PCRE2_ANCHORED, &error,
                                           &offset, nullptr);
    }
    if (compiled->anchored) {
        pcre2_jit_compile(compiled->anchored, PCRE2_JIT_COMPLETE);
        for (const std::string& run : leadingRuns) {
            compiled->leadingScans.emplace_back(run, !caseSensitive);
        }
        compiled->leadingRuns = std::move(leadingRuns);
    }
    return compiled;
}

const std::vector<std::string>& UserRegex::leadingAsciiRuns() const
{
    static const std::vector<std::string> none;
    return compiledUtf8_ ? compiledUtf8_->leadingRuns : none;
}

const UserRegexRequiredRuns& UserRegex::requiredAsciiRuns() const
{
    static const UserRegexRequiredRuns none;
    return compiledUtf8_ ? compiledUtf8_->requiredRuns : none;
}

bool UserRegex::mayMatch(QStringView text) const
{
    if (!compiledUtf8_) {
        return true;
    }
    for (const std::vector<AsciiLiteralScan>& anyOf : compiledUtf8_->scans) {
        if (std::none_of(anyOf.begin(), anyOf.end(), [&](const AsciiLiteralScan& run) { return run.mayMatch(text); })) {
            return false;
        }
    }
    return true;
}

std::optional<UserRegexCheckedMatch> UserRegex::firstMatchCheckedUtf8(std::string_view utf8) const
{
    if (!compiledUtf8_) {
        return std::nullopt;
    }
    // A text without the run every match contains cannot match: the engine
    // would say no (or give up before saying so), and either way no hit is
    // lost. Text known to be ASCII needs no UTF-8 check, and its UTF-16
    // offsets are its byte offsets.
    const bool ascii = isAsciiOnly(utf8);
    if (ascii && !compiledUtf8_->asciiMayMatch(utf8)) {
        return UserRegexCheckedMatch{};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    // The work limit grows with the text's length in UTF-16 code units, in
    // coarse tiers: at most one unit per byte and at least one per three, so
    // the units are counted only where those bounds fall in different tiers.
    const auto size = static_cast<qsizetype>(utf8.size());
    qint64 limit = workLimitFor(size);
    if (!ascii && workLimitFor((size + 2) / 3) != limit) {
        limit = workLimitFor(utf16Length(bytes, utf8.size()));
    }
    Pcre2Utf8ThreadState& state = threadState();
    pcre2_set_match_limit(state.context, static_cast<uint32_t>(limit));
    // Checked for valid UTF-8 by the engine itself: anything else is left to
    // the caller, which decodes it as every other reader does.
    const int rc = ascii && compiledUtf8_->anchored
                       ? matchAtLeadingRuns(*compiledUtf8_, utf8, state.data, state.context)
                       : pcre2_match(compiledUtf8_->code, bytes, utf8.size(), 0, ascii ? PCRE2_NO_UTF_CHECK : 0,
                                     state.data, state.context);
    if (rc == PCRE2_ERROR_NOMATCH) {
        return UserRegexCheckedMatch{};
    }
    if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) {
        return std::nullopt;
    }
    if (rc < 0) {
        return UserRegexCheckedMatch{std::nullopt, true};
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(state.data);
    if (ascii) {
        return UserRegexCheckedMatch{
            UserRegexMatch{static_cast<qsizetype>(vector[0]), static_cast<qsizetype>(vector[1])}, false};
    }
    const qsizetype start = utf16Length(bytes, vector[0]);
    const qsizetype end = start + utf16Length(bytes + vector[0], vector[1] - vector[0]);
    return UserRegexCheckedMatch{UserRegexMatch{start, end}, false};
}

}  // namespace corvane
