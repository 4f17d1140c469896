#include "core/utils/user_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QtCore/QHash>
#include <QtCore/QStringView>

#include <algorithm>
#include <array>
#include <string>

namespace corvane {

namespace {

// PCRE2 gives up on a match after a budget of backtracking work and reports
// no match, so a catastrophic pattern costs time in proportion to the text.
// An ordinary pattern needs about one unit per code unit it backtracks over
// ("a.*b" backtracks over the whole text), so the budget grows with the
// text: at least kMatchLimit, else kMatchStepsPerUnit per code unit, in tiers
// of a factor kMatchLimitTierFactor.
constexpr qint64 kMatchLimit = 10000;
constexpr qint64 kMatchStepsPerUnit = 8;
constexpr qint64 kMatchLimitTierFactor = 4;

constexpr char32_t kMaxCodePoint = 0x10FFFF;

struct CodeRange {
    char32_t first;
    char32_t last;
};

// JavaScript's \s: WhiteSpace and LineTerminator.
constexpr std::array<CodeRange, 10> kWhiteSpace = {{{0x09, 0x0D},
                                                    {0x20, 0x20},
                                                    {0xA0, 0xA0},
                                                    {0x1680, 0x1680},
                                                    {0x2000, 0x200A},
                                                    {0x2028, 0x2029},
                                                    {0x202F, 0x202F},
                                                    {0x205F, 0x205F},
                                                    {0x3000, 0x3000},
                                                    {0xFEFF, 0xFEFF}}};

// ^ and $ of a multi-line JavaScript pattern: at the text's ends or next to
// a line terminator (LF, CR, U+2028, U+2029), so "$" also matches before the
// CR of a CR LF pair.
const QString kLineStart = QStringLiteral("(?<![^\\n\\r\\x{2028}\\x{2029}])");
const QString kLineEnd = QStringLiteral("(?![^\\n\\r\\x{2028}\\x{2029}])");
const QString kNeverMatches = QStringLiteral("(?:(?!))");
const QString kAnyCharacter = QStringLiteral("[\\x{0}-\\x{10ffff}]");

// Ignoring case, JavaScript's word characters also hold U+017F and U+212A,
// which fold to "s" and "k"; PCRE2's \w and \b never do, so \w, \W, \b and
// \B are spelled out as classes. Caseless matching closes a class over case:
// the closure of this set is the set itself, and a plain class (unlike a
// group) lets PCRE2 make a run of it possessive, so "\w+\s" stays linear.
const QString kCaselessWordCharacter = QStringLiteral("[0-9A-Z_a-z\\x{17f}\\x{212a}]");
const QString kCaselessNonWordCharacter = QStringLiteral("[^0-9A-Z_a-z\\x{17f}\\x{212a}]");
const QString kCaselessWordBoundary = QStringLiteral(
    "(?:(?<=") + kCaselessWordCharacter + QStringLiteral(")(?!") + kCaselessWordCharacter + QStringLiteral(")|(?<!")
    + kCaselessWordCharacter + QStringLiteral(")(?=") + kCaselessWordCharacter + QStringLiteral("))");
const QString kCaselessNonWordBoundary = QStringLiteral(
    "(?:(?<=") + kCaselessWordCharacter + QStringLiteral(")(?=") + kCaselessWordCharacter + QStringLiteral(")|(?<!")
    + kCaselessWordCharacter + QStringLiteral(")(?!") + kCaselessWordCharacter + QStringLiteral("))");

// Groups (and lookarounds) nest at most this deep, PCRE2's own limit; the
// translator recurses once per level, so a deeper pattern is refused before
// it can exhaust the stack.
constexpr int kMaxGroupNesting = 250;

// Runs that every match contains are looked for before the engine runs:
// at most this many requirements, of at most this many alternatives each.
constexpr size_t kMaxRequirements = 3;
constexpr size_t kMaxAlternativeRuns = 8;

bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

QString hexCode(char32_t c)
{
    return QStringLiteral("\\x{") + QString::number(static_cast<uint>(c), 16) + QLatin1Char('}');
}

QString rangeItems(char32_t first, char32_t last)
{
    return first == last ? hexCode(first) : hexCode(first) + QLatin1Char('-') + hexCode(last);
}

QString whiteSpaceItems()
{
    QString items;
    for (const CodeRange& r : kWhiteSpace) {
        items += rangeItems(r.first, r.last);
    }
    return items;
}

QString nonWhiteSpaceItems()
{
    QString items;
    char32_t next = 0;
    for (const CodeRange& r : kWhiteSpace) {
        if (r.first > next) {
            items += rangeItems(next, r.first - 1);
        }
        next = r.last + 1;
    }
    return items + rangeItems(next, kMaxCodePoint);
}

// Long General_Category names of JavaScript mapped to the short ones PCRE2 knows.
const QHash<QString, QString>& generalCategoryNames()
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("Cased_Letter"), QStringLiteral("L&")}, {QStringLiteral("LC"), QStringLiteral("L&")},
        {QStringLiteral("Close_Punctuation"), QStringLiteral("Pe")}, {QStringLiteral("Connector_Punctuation"), QStringLiteral("Pc")},
        {QStringLiteral("Control"), QStringLiteral("Cc")}, {QStringLiteral("cntrl"), QStringLiteral("Cc")},
        {QStringLiteral("Currency_Symbol"), QStringLiteral("Sc")}, {QStringLiteral("Dash_Punctuation"), QStringLiteral("Pd")},
        {QStringLiteral("Decimal_Number"), QStringLiteral("Nd")}, {QStringLiteral("digit"), QStringLiteral("Nd")},
        {QStringLiteral("Enclosing_Mark"), QStringLiteral("Me")}, {QStringLiteral("Final_Punctuation"), QStringLiteral("Pf")},
        {QStringLiteral("Format"), QStringLiteral("Cf")}, {QStringLiteral("Initial_Punctuation"), QStringLiteral("Pi")},
        {QStringLiteral("Letter"), QStringLiteral("L")}, {QStringLiteral("Letter_Number"), QStringLiteral("Nl")},
        {QStringLiteral("Line_Separator"), QStringLiteral("Zl")}, {QStringLiteral("Lowercase_Letter"), QStringLiteral("Ll")},
        {QStringLiteral("Mark"), QStringLiteral("M")}, {QStringLiteral("Combining_Mark"), QStringLiteral("M")},
        {QStringLiteral("Math_Symbol"), QStringLiteral("Sm")}, {QStringLiteral("Modifier_Letter"), QStringLiteral("Lm")},
        {QStringLiteral("Modifier_Symbol"), QStringLiteral("Sk")}, {QStringLiteral("Nonspacing_Mark"), QStringLiteral("Mn")},
        {QStringLiteral("Number"), QStringLiteral("N")}, {QStringLiteral("Open_Punctuation"), QStringLiteral("Ps")},
        {QStringLiteral("Other"), QStringLiteral("C")}, {QStringLiteral("Other_Letter"), QStringLiteral("Lo")},
        {QStringLiteral("Other_Number"), QStringLiteral("No")}, {QStringLiteral("Other_Punctuation"), QStringLiteral("Po")},
        {QStringLiteral("Other_Symbol"), QStringLiteral("So")}, {QStringLiteral("Paragraph_Separator"), QStringLiteral("Zp")},
        {QStringLiteral("Private_Use"), QStringLiteral("Co")}, {QStringLiteral("Punctuation"), QStringLiteral("P")},
        {QStringLiteral("punct"), QStringLiteral("P")}, {QStringLiteral("Separator"), QStringLiteral("Z")},
        {QStringLiteral("Space_Separator"), QStringLiteral("Zs")}, {QStringLiteral("Spacing_Mark"), QStringLiteral("Mc")},
        {QStringLiteral("Surrogate"), QStringLiteral("Cs")}, {QStringLiteral("Symbol"), QStringLiteral("S")},
        {QStringLiteral("Titlecase_Letter"), QStringLiteral("Lt")}, {QStringLiteral("Unassigned"), QStringLiteral("Cn")},
        {QStringLiteral("Uppercase_Letter"), QStringLiteral("Lu")},
    };
    return names;
}

bool isShortGeneralCategory(const QString& name)
{
    static const QStringList shortNames = QStringLiteral(
        "C Cc Cf Cn Co Cs L Ll Lm Lo Lt Lu M Mc Me Mn N Nd Nl No P Pc Pd Pe Pf Pi Po Ps S Sc Sk Sm So Z "
        "Zl Zp Zs")
            .split(QLatin1Char(' '));
    return shortNames.contains(name);
}

// The binary properties a JavaScript pattern may name, long and short.
bool isBinaryProperty(const QString& name)
{
    static const QStringList names = QStringLiteral(
        "ASCII ASCII_Hex_Digit AHex Alphabetic Alpha Any Bidi_Control Bidi_C Bidi_Mirrored Bidi_M "
        "Case_Ignorable CI Cased Changes_When_Casefolded CWCF Changes_When_Casemapped CWCM "
        "Changes_When_Lowercased CWL Changes_When_NFKC_Casefolded CWKCF Changes_When_Titlecased CWT "
        "Changes_When_Uppercased CWU Dash Default_Ignorable_Code_Point DI Deprecated Dep Diacritic Dia "
        "Emoji Emoji_Component EComp Emoji_Modifier EMod Emoji_Modifier_Base EBase Emoji_Presentation "
        "EPres Extended_Pictographic ExtPict Extender Ext Grapheme_Base Gr_Base Grapheme_Extend Gr_Ext "
        "Hex_Digit Hex IDS_Binary_Operator IDSB IDS_Trinary_Operator IDST ID_Continue IDC ID_Start IDS "
        "Ideographic Ideo Join_Control Join_C Logical_Order_Exception LOE Lowercase Lower Math "
        "Noncharacter_Code_Point NChar Pattern_Syntax Pat_Syn Pattern_White_Space Pat_WS Quotation_Mark "
        "QMark Radical Regional_Indicator RI Sentence_Terminal STerm Soft_Dotted SD Terminal_Punctuation "
        "Term Unified_Ideograph UIdeo Uppercase Upper Variation_Selector VS White_Space space "
        "XID_Continue XIDC XID_Start XIDS")
            .split(QLatin1Char(' '));
    return names.contains(name);
}

struct SyntaxError {};

// What the translator learns while reading a pattern: the translation, and
// runs of ASCII characters that every match contains (see UserRegexRequiredRuns).
struct TranslatedPattern {
    QString pattern;
    UserRegexRequiredRuns requiredRuns;
    std::vector<std::string> leadingRuns;
};

// What every match of a piece of pattern contains, and the runs one of
// which every match begins with (none when it may begin otherwise).
struct PieceRuns {
    UserRegexRequiredRuns required;
    std::vector<std::string> leading;
};

// A group of alternatives, one of which every match contains: the larger
// its shortest run, the fewer texts hold one by chance.
size_t shortestRun(const std::vector<std::string>& anyOf)
{
    size_t shortest = anyOf.empty() ? 0 : anyOf.front().size();
    for (const std::string& run : anyOf) {
        shortest = std::min(shortest, run.size());
    }
    return shortest;
}

bool isBetterRequirement(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    const size_t shortestA = shortestRun(a);
    const size_t shortestB = shortestRun(b);
    return shortestA != shortestB ? shortestA > shortestB : a.size() < b.size();
}

// The runs of ASCII literals met along one alternative, and what they and
// the required groups in it add up to. A run goes on across zero-width
// assertions, which leave their neighbours adjacent in the text; anything
// that may match other characters ends it.
struct LiteralRuns {
    std::string run;
    UserRegexRequiredRuns required;
    // Until something that consumes text other than the current run is met,
    // matches begin where that run begins.
    bool leadingOpen = true;
    std::vector<std::string> leading;

    void closeLeading(std::vector<std::string> runs)
    {
        if (leadingOpen) {
            leading = std::move(runs);
            leadingOpen = false;
        }
    }
    std::vector<std::string> currentRun() const
    {
        return run.empty() ? std::vector<std::string>() : std::vector<std::string>{run};
    }

    void end()
    {
        if (!run.empty()) {
            required.push_back({run});
            run.clear();
        }
    }
    void add(UserRegexRequiredRuns more)
    {
        for (std::vector<std::string>& anyOf : more) {
            required.push_back(std::move(anyOf));
        }
    }
};

// Translates a JavaScript pattern (Unicode mode) into PCRE2 syntax, rejecting
// what JavaScript rejects. Literal characters are written as \x{...}, so no
// PCRE2-only construct can pass through from the user's text.
class PatternTranslator {
public:
    PatternTranslator(const QString& pattern, bool caseSensitive) : caseSensitive_(caseSensitive)
    {
        const QList<uint> codePoints = pattern.toUcs4();
        // toUcs4 turns a lone surrogate into U+FFFD; keep the original unit so
        // that such a character simply never matches.
        qsizetype unit = 0;
        for (uint cp : codePoints) {
            const QChar c = pattern.at(unit);
            if (c.isHighSurrogate() && unit + 1 < pattern.size() && pattern.at(unit + 1).isLowSurrogate()) {
                unit += 2;
            } else {
                if (c.isSurrogate()) {
                    cp = c.unicode();
                }
                unit += 1;
            }
            input_.push_back(cp);
        }
    }

    // nullopt when the pattern is not valid.
    std::optional<TranslatedPattern> translate()
    {
        try {
            run(true);  // counts groups, so that forward references resolve
            groupTotal_ = groupCount_;
            PieceRuns runs = run(false);
            UserRegexRequiredRuns& required = runs.required;
            // The most selective few are enough.
            std::stable_sort(required.begin(), required.end(), isBetterRequirement);
            if (required.size() > kMaxRequirements) {
                required.resize(kMaxRequirements);
            }
            return TranslatedPattern{output_, std::move(required), std::move(runs.leading)};
        } catch (const SyntaxError&) {
            return std::nullopt;
        }
    }

private:
    struct ClassAtom {
        bool isSet = false;
        char32_t code = 0;
        QString setItems;  // class items for a set escape

        static ClassAtom character(char32_t c) { return ClassAtom{false, c, {}}; }
        static ClassAtom set(QString items) { return ClassAtom{true, 0, std::move(items)}; }
    };

    // Returns what every match of the pattern contains.
    PieceRuns run(bool countingPass)
    {
        countingPass_ = countingPass;
        pos_ = 0;
        nesting_ = 0;
        groupCount_ = 0;
        output_.clear();
        if (countingPass) {
            names_.clear();
        }
        PieceRuns runs = parseDisjunction();
        if (!atEnd()) {
            fail();  // an unbalanced ")"
        }
        return runs;
    }

    [[noreturn]] static void fail() { throw SyntaxError{}; }

    bool atEnd() const { return pos_ >= input_.size(); }
    char32_t peek(size_t ahead = 0) const { return pos_ + ahead < input_.size() ? input_[pos_ + ahead] : 0; }
    bool peekIs(char32_t c, size_t ahead = 0) const { return pos_ + ahead < input_.size() && input_[pos_ + ahead] == c; }
    char32_t next()
    {
        if (atEnd()) {
            fail();
        }
        return input_[pos_++];
    }
    void expect(char32_t c)
    {
        if (next() != c) {
            fail();
        }
    }

    // Returns what every match of the disjunction contains: all that its
    // one alternative requires; with several, one run out of the best
    // requirement of each (none when some alternative requires nothing).
    // Likewise, matches begin with a leading run of one of the alternatives.
    PieceRuns parseDisjunction()
    {
        // Entered once for the whole pattern and once more per enclosing group.
        if (nesting_ > kMaxGroupNesting) {
            fail();
        }
        ++nesting_;
        PieceRuns runs = parseAlternative();
        std::optional<std::vector<std::string>> anyOf;
        while (peekIs(U'|')) {
            ++pos_;
            output_ += QLatin1Char('|');
            if (!anyOf) {
                anyOf = bestOf(runs.required);
            }
            const PieceRuns next = parseAlternative();
            const std::vector<std::string> nextBest = bestOf(next.required);
            if (anyOf->empty() || nextBest.empty()) {
                anyOf->clear();
            } else {
                anyOf->insert(anyOf->end(), nextBest.begin(), nextBest.end());
            }
            if (runs.leading.empty() || next.leading.empty()) {
                runs.leading.clear();
            } else {
                runs.leading.insert(runs.leading.end(), next.leading.begin(), next.leading.end());
            }
        }
        --nesting_;
        if (anyOf) {
            runs.required.clear();
            if (!anyOf->empty() && anyOf->size() <= kMaxAlternativeRuns) {
                runs.required.push_back(std::move(*anyOf));
            }
        }
        if (runs.leading.size() > kMaxAlternativeRuns) {
            runs.leading.clear();
        }
        return runs;
    }

    static std::vector<std::string> bestOf(const UserRegexRequiredRuns& required)
    {
        const auto best = std::min_element(required.begin(), required.end(), isBetterRequirement);
        return best == required.end() ? std::vector<std::string>() : *best;
    }

    PieceRuns parseAlternative()
    {
        LiteralRuns runs;
        while (!atEnd() && !peekIs(U'|') && !peekIs(U')')) {
            parseTerm(runs);
        }
        runs.closeLeading(runs.currentRun());
        runs.end();
        return PieceRuns{std::move(runs.required), std::move(runs.leading)};
    }

    void parseTerm(LiteralRuns& runs)
    {
        const char32_t c = peek();
        if (c == U'^' || c == U'$') {
            ++pos_;
            output_ += c == U'^' ? kLineStart : kLineEnd;
            rejectQuantifier();
            return;
        }
        if (c == U'\\' && (peekIs(U'b', 1) || peekIs(U'B', 1))) {
            if (caseSensitive_) {
                output_ += peek(1) == U'b' ? QStringLiteral("\\b") : QStringLiteral("\\B");
            } else {
                output_ += peek(1) == U'b' ? kCaselessWordBoundary : kCaselessNonWordBoundary;
            }
            pos_ += 2;
            rejectQuantifier();
            return;
        }
        if (c == U'(' && peekIs(U'?', 1)) {
            QString opener;
            if (peekIs(U'=', 2) || peekIs(U'!', 2)) {
                opener = peek(2) == U'=' ? QStringLiteral("(?=") : QStringLiteral("(?!");
                pos_ += 3;
            } else if (peekIs(U'<', 2) && (peekIs(U'=', 3) || peekIs(U'!', 3))) {
                opener = peek(3) == U'=' ? QStringLiteral("(?<=") : QStringLiteral("(?<!");
                pos_ += 4;
            }
            if (!opener.isEmpty()) {
                // What a lookaround requires is left out of the runs.
                output_ += opener;
                parseDisjunction();
                expect(U')');
                output_ += QLatin1Char(')');
                rejectQuantifier();  // assertions take no quantifier in Unicode mode
                return;
            }
        }
        const Atom atom = parseAtom();
        const Repeat repeat = parseQuantifier();
        if (repeat == Repeat::optional) {
            runs.closeLeading(runs.currentRun());
            runs.end();
        } else if (atom.literal) {
            runs.run += *atom.literal;
            if (repeat == Repeat::atLeastOnce) {
                // The last repetition still touches what follows.
                runs.closeLeading(runs.currentRun());
                runs.end();
                runs.run = *atom.literal;
            }
        } else {
            runs.closeLeading(runs.run.empty() ? atom.group.leading : runs.currentRun());
            runs.end();
            runs.add(atom.group.required);
        }
    }

    void rejectQuantifier() const
    {
        const char32_t c = peek();
        if (!atEnd() && (c == U'*' || c == U'+' || c == U'?' || c == U'{')) {
            fail();
        }
    }

    enum class Repeat { once, atLeastOnce, optional };

    // One atom as the required-literal runs see it.
    struct Atom {
        std::optional<char> literal;  // an ASCII character matched as itself (lower case ignoring case)
        PieceRuns group;  // what every match of a group contains and begins with
    };

    Repeat parseQuantifier()
    {
        if (atEnd()) {
            return Repeat::once;
        }
        Repeat repeat = Repeat::atLeastOnce;
        const char32_t c = peek();
        if (c == U'*' || c == U'+' || c == U'?') {
            ++pos_;
            output_ += QChar(static_cast<char16_t>(c));
            repeat = c == U'+' ? Repeat::atLeastOnce : Repeat::optional;
        } else if (c == U'{') {
            ++pos_;
            const QString min = readDigits();
            if (min.isEmpty()) {
                fail();  // a lone "{" is an error in Unicode mode
            }
            if (compareNumbers(min, QStringLiteral("0")) == 0) {
                repeat = Repeat::optional;
            }
            QString text = QLatin1Char('{') + min;
            if (peekIs(U',')) {
                ++pos_;
                const QString max = readDigits();
                if (!max.isEmpty() && compareNumbers(min, max) > 0) {
                    fail();
                }
                text += QLatin1Char(',') + max;
            }
            expect(U'}');
            output_ += text + QLatin1Char('}');
        } else {
            return Repeat::once;
        }
        if (peekIs(U'?')) {
            ++pos_;
            output_ += QLatin1Char('?');
        }
        return repeat;
    }

    QString readDigits()
    {
        QString digits;
        while (!atEnd() && peek() >= U'0' && peek() <= U'9') {
            digits += QChar(static_cast<char16_t>(next()));
        }
        return digits;
    }

    static int compareNumbers(QString a, QString b)
    {
        while (a.size() > 1 && a.startsWith(QLatin1Char('0'))) {
            a.remove(0, 1);
        }
        while (b.size() > 1 && b.startsWith(QLatin1Char('0'))) {
            b.remove(0, 1);
        }
        if (a.size() != b.size()) {
            return a.size() < b.size() ? -1 : 1;
        }
        return a.compare(b);
    }

    Atom parseAtom()
    {
        const char32_t c = next();
        switch (c) {
        case U'.':
            output_ += QLatin1Char('.');  // compiled with dot-all
            return {};
        case U'(':
            return Atom{std::nullopt, parseGroup()};
        case U'[':
            parseClass();
            return {};
        case U'\\':
            return parseAtomEscape();
        case U'*':
        case U'+':
        case U'?':
        case U'{':
        case U'}':
        case U']':
        case U')':
            fail();  // nothing to repeat, or a lone bracket
        default:
            return appendLiteral(c);
        }
    }

    // Returns what every match of the group contains and begins with.
    PieceRuns parseGroup()
    {
        if (peekIs(U'?')) {
            if (peekIs(U':', 1)) {
                pos_ += 2;
                output_ += QStringLiteral("(?:");
            } else if (peekIs(U'<', 1)) {
                pos_ += 2;
                const QString name = readGroupName();
                ++groupCount_;
                if (countingPass_) {
                    if (names_.contains(name)) {
                        fail();
                    }
                    names_.insert(name, groupCount_);
                }
                output_ += QLatin1Char('(');  // names are resolved here, PCRE2 needs none
            } else {
                fail();
            }
        } else {
            ++groupCount_;
            output_ += QLatin1Char('(');
        }
        PieceRuns runs = parseDisjunction();
        expect(U')');
        output_ += QLatin1Char(')');
        return runs;
    }

    // After "<": an identifier, then ">".
    QString readGroupName()
    {
        QString name;
        bool first = true;
        for (;;) {
            const char32_t c = next();
            if (c == U'>') {
                break;
            }
            const bool identifierStart = c == U'$' || c == U'_' || QChar::isLetter(c)
                                         || QChar::category(c) == QChar::Number_Letter;
            const bool identifierPart = identifierStart || QChar::isDigit(c) || QChar::isMark(c)
                                        || QChar::category(c) == QChar::Punctuation_Connector || c == 0x200C
                                        || c == 0x200D;
            if (!(first ? identifierStart : identifierPart)) {
                fail();
            }
            name += QString::fromUcs4(&c, 1);
            first = false;
        }
        if (name.isEmpty()) {
            fail();
        }
        return name;
    }

    void appendBackReference(int group)
    {
        // A reference to a group that has not matched matches the empty text.
        const QString n = QString::number(group);
        output_ += QStringLiteral("(?:(?(") + n + QStringLiteral(")\\g{") + n + QStringLiteral("}|))");
    }

    Atom parseAtomEscape()
    {
        const char32_t c = next();
        if (c >= U'1' && c <= U'9') {
            QString digits = QChar(static_cast<char16_t>(c));
            digits += readDigits();
            bool ok = false;
            const int group = digits.toInt(&ok);
            if (!countingPass_ && (!ok || group > groupTotal_)) {
                fail();
            }
            appendBackReference(ok ? group : 1);
            return {};
        }
        if (c == U'k') {
            expect(U'<');
            const QString name = readGroupName();
            if (!countingPass_ && !names_.contains(name)) {
                fail();
            }
            appendBackReference(names_.value(name, 1));
            return {};
        }
        if (c == U'B' || c == U'b') {
            fail();  // handled as assertions; here they would be quantified
        }
        if (!caseSensitive_ && (c == U'w' || c == U'W')) {
            output_ += c == U'w' ? kCaselessWordCharacter : kCaselessNonWordCharacter;
            return {};
        }
        const ClassAtom atom = parseEscapeBody(c, false);
        if (atom.isSet) {
            output_ += atom.setItems.startsWith(QLatin1Char('\\')) && atom.setItems.size() == 2
                           ? atom.setItems
                           : QLatin1Char('[') + atom.setItems + QLatin1Char(']');
            return {};
        }
        return appendLiteral(atom.code);
    }

    // The escapes shared by atoms and classes, after the backslash.
    ClassAtom parseEscapeBody(char32_t c, bool inClass)
    {
        switch (c) {
        case U'd':
        case U'D':
        case U'w':
        case U'W':
            // Without Unicode properties PCRE2 reads these as ASCII, as JavaScript does.
            return ClassAtom::set(QLatin1Char('\\') + QChar(static_cast<char16_t>(c)));
        case U's':
            return ClassAtom::set(whiteSpaceItems());
        case U'S':
            return ClassAtom::set(nonWhiteSpaceItems());
        case U'p':
        case U'P':
            return ClassAtom::set(parseProperty(c == U'P'));
        case U'f':
            return ClassAtom::character(0x0C);
        case U'n':
            return ClassAtom::character(0x0A);
        case U'r':
            return ClassAtom::character(0x0D);
        case U't':
            return ClassAtom::character(0x09);
        case U'v':
            return ClassAtom::character(0x0B);
        case U'c': {
            const char32_t letter = next();
            if (!((letter >= U'a' && letter <= U'z') || (letter >= U'A' && letter <= U'Z'))) {
                fail();
            }
            return ClassAtom::character(letter % 32);
        }
        case U'0':
            if (!atEnd() && peek() >= U'0' && peek() <= U'9') {
                fail();
            }
            return ClassAtom::character(0);
        case U'x':
            return ClassAtom::character(readHex(2));
        case U'u':
            return ClassAtom::character(readUnicodeEscape());
        case U'-':
            if (!inClass) {
                fail();
            }
            return ClassAtom::character(c);
        case U'^':
        case U'$':
        case U'\\':
        case U'.':
        case U'*':
        case U'+':
        case U'?':
        case U'(':
        case U')':
        case U'[':
        case U']':
        case U'{':
        case U'}':
        case U'|':
        case U'/':
            return ClassAtom::character(c);
        default:
            fail();
        }
    }

    char32_t readHex(int digits)
    {
        char32_t value = 0;
        for (int i = 0; i < digits; ++i) {
            value = value * 16 + hexValue(next());
        }
        return value;
    }

    static char32_t hexValue(char32_t c)
    {
        if (c >= U'0' && c <= U'9') {
            return c - U'0';
        }
        if (c >= U'a' && c <= U'f') {
            return c - U'a' + 10;
        }
        if (c >= U'A' && c <= U'F') {
            return c - U'A' + 10;
        }
        fail();
    }

    char32_t readUnicodeEscape()
    {
        if (peekIs(U'{')) {
            ++pos_;
            char32_t value = 0;
            int digits = 0;
            while (!peekIs(U'}')) {
                value = value * 16 + hexValue(next());
                if (value > kMaxCodePoint) {
                    fail();
                }
                ++digits;
            }
            ++pos_;
            if (digits == 0) {
                fail();
            }
            return value;
        }
        const char32_t unit = readHex(4);
        if (unit >= 0xD800 && unit <= 0xDBFF && peekIs(U'\\') && peekIs(U'u', 1)) {
            const size_t mark = pos_;
            pos_ += 2;
            bool ok = true;
            char32_t trail = 0;
            for (int i = 0; i < 4 && ok; ++i) {
                const char32_t h = peek();
                ok = (h >= U'0' && h <= U'9') || (h >= U'a' && h <= U'f') || (h >= U'A' && h <= U'F');
                if (ok) {
                    trail = trail * 16 + hexValue(next());
                }
            }
            if (ok && trail >= 0xDC00 && trail <= 0xDFFF) {
                return 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
            }
            pos_ = mark;
        }
        return unit;
    }

    // After \p or \P: "{", a property expression, "}"; returns a class item.
    QString parseProperty(bool negated)
    {
        expect(U'{');
        QString text;
        for (;;) {
            const char32_t c = next();
            if (c == U'}') {
                break;
            }
            if (!((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_'
                  || c == U'=')) {
                fail();
            }
            text += QChar(static_cast<char16_t>(c));
        }
        QString pcreName;
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            const QString name = text.left(equals);
            const QString value = text.mid(equals + 1);
            if (value.isEmpty() || value.contains(QLatin1Char('='))) {
                fail();
            }
            if (name == QStringLiteral("General_Category") || name == QStringLiteral("gc")) {
                pcreName = generalCategory(value);
            } else if (name == QStringLiteral("Script") || name == QStringLiteral("sc")) {
                pcreName = QStringLiteral("sc:") + value;
            } else if (name == QStringLiteral("Script_Extensions") || name == QStringLiteral("scx")) {
                pcreName = QStringLiteral("scx:") + value;
            } else {
                fail();
            }
        } else if (text == QStringLiteral("Assigned")) {
            pcreName = QStringLiteral("Cn");
            negated = !negated;
        } else if (isBinaryProperty(text)) {
            pcreName = text;
        } else {
            pcreName = generalCategory(text);
        }
        return (negated ? QStringLiteral("\\P{") : QStringLiteral("\\p{")) + pcreName + QLatin1Char('}');
    }

    static QString generalCategory(const QString& value)
    {
        if (isShortGeneralCategory(value)) {
            return value;
        }
        const auto found = generalCategoryNames().constFind(value);
        if (found == generalCategoryNames().constEnd()) {
            fail();
        }
        return *found;
    }

    void parseClass()
    {
        bool negated = false;
        if (peekIs(U'^')) {
            ++pos_;
            negated = true;
        }
        QString items;
        for (;;) {
            if (atEnd()) {
                fail();
            }
            if (peekIs(U']')) {
                ++pos_;
                break;
            }
            const ClassAtom first = parseClassAtom();
            if (peekIs(U'-') && pos_ + 1 < input_.size() && !peekIs(U']', 1)) {
                ++pos_;
                const ClassAtom last = parseClassAtom();
                if (first.isSet || last.isSet || first.code > last.code) {
                    fail();
                }
                items += classRange(first.code, last.code);
            } else if (first.isSet) {
                items += first.setItems;
            } else {
                items += classRange(first.code, first.code);
            }
        }
        if (items.isEmpty()) {
            // [] matches nothing, [^] any character; lone surrogates end up here too.
            output_ += negated ? kAnyCharacter : kNeverMatches;
            return;
        }
        output_ += (negated ? QStringLiteral("[^") : QStringLiteral("[")) + items + QLatin1Char(']');
    }

    ClassAtom parseClassAtom()
    {
        const char32_t c = next();
        if (c != U'\\') {
            return ClassAtom::character(c);
        }
        const char32_t e = next();
        if (e == U'b') {
            return ClassAtom::character(0x08);
        }
        if (e == U'B' || e == U'k' || (e >= U'1' && e <= U'9')) {
            fail();
        }
        return parseEscapeBody(e, true);
    }

    // A range of code points as class items; surrogate code points cannot
    // occur in the searched text, so they are left out.
    static QString classRange(char32_t first, char32_t last)
    {
        if (isSurrogate(first)) {
            first = 0xE000;
        }
        if (isSurrogate(last)) {
            last = 0xD7FF;
        }
        if (first > last) {
            return {};
        }
        return rangeItems(first, last);
    }

    Atom appendLiteral(char32_t c)
    {
        if (isSurrogate(c)) {
            output_ += kNeverMatches;
        } else if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) {
            output_ += QChar(static_cast<char16_t>(c));
        } else {
            output_ += hexCode(c);
        }
        if (c >= 0x80) {
            // Ignoring case, some of these match ASCII letters (U+212A is k).
            return {};
        }
        const char ascii = static_cast<char>(c);
        return Atom{!caseSensitive_ && ascii >= 'A' && ascii <= 'Z' ? static_cast<char>(ascii + 32) : ascii, {}};
    }

    bool caseSensitive_ = true;
    std::vector<char32_t> input_;
    size_t pos_ = 0;
    int nesting_ = 0;
    bool countingPass_ = true;
    int groupCount_ = 0;
    int groupTotal_ = 0;
    QHash<QString, int> names_;
    QString output_;
};

// PCRE2 refuses text that is not valid UTF-16; a lone surrogate becomes
// U+FFFD (one unit for one), so offsets stay those of the original text. The
// text is checked here once, so the match itself skips that check.
QString matchableText(const QString& text)
{
    if (QStringView(text).isValidUtf16()) {
        return text;
    }
    QString copy = text;
    for (qsizetype i = 0; i < copy.size(); ++i) {
        const QChar c = copy.at(i);
        if (c.isHighSurrogate() && i + 1 < copy.size() && copy.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            copy[i] = QChar::ReplacementCharacter;
        }
    }
    return copy;
}

}  // namespace

InvalidUserRegexError::InvalidUserRegexError() : std::invalid_argument("Invalid regular expression") {}

UserRegexTooComplexError::UserRegexTooComplexError()
    : std::runtime_error("This regular expression is too complex to search the whole library.")
{
}

const QString UserRegex::invalidPatternMessage = QStringLiteral("Invalid regular expression");
const QString UserRegex::tooComplexMessage =
    QStringLiteral("This regular expression is too complex to search the whole library.");

// The pattern compiled (and JIT-compiled where the engine can) with the
// options QRegularExpression gives the same pattern, so both agree on every
// match. Match data and the match context are made per thread on first use.
struct UserRegexCompiled {
    pcre2_code* code = nullptr;

    ~UserRegexCompiled() { pcre2_code_free(code); }

    static std::shared_ptr<const UserRegexCompiled> compile(const QString& translated, bool caseSensitive)
    {
        uint32_t options = PCRE2_UTF | PCRE2_DOTALL;
        if (!caseSensitive) {
            options |= PCRE2_CASELESS;
        }
        int error = 0;
        PCRE2_SIZE offset = 0;
        auto compiled = std::make_shared<UserRegexCompiled>();
        compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.utf16()),
                                       static_cast<PCRE2_SIZE>(translated.size()), options, &error, &offset, nullptr);
        if (!compiled->code) {
            return nullptr;
        }
        pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter runs
        return compiled;
    }
};

namespace {

// One match data block and match context per thread, grown as needed.
struct Pcre2ThreadState {
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;

    Pcre2ThreadState()
    {
        data = pcre2_match_data_create(32, nullptr);
        context = pcre2_match_context_create(nullptr);
        // Qt gives its JIT a stack of up to 512 KiB; the same, so deep patterns behave alike.
        stack = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~Pcre2ThreadState()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
};

Pcre2ThreadState& pcre2ThreadState()
{
    thread_local Pcre2ThreadState state;
    return state;
}

}  // namespace

// In user_regex_utf8.cpp, which includes the engine's 8-bit interface.
std::shared_ptr<const UserRegexUtf8Compiled> compileUserRegexUtf8(const QString& translated, bool caseSensitive,
                                                                   UserRegexRequiredRuns requiredRuns,
                                                                   std::vector<std::string> leadingRuns);

UserRegex::UserRegex(QString pattern, bool caseSensitive, std::vector<QRegularExpression> regexTiers,
                     std::shared_ptr<const UserRegexCompiled> compiled,
                     std::shared_ptr<const UserRegexUtf8Compiled> compiledUtf8)
    : pattern_(std::move(pattern)),
      caseSensitive_(caseSensitive),
      regexTiers_(std::move(regexTiers)),
      compiled_(std::move(compiled)),
      compiledUtf8_(std::move(compiledUtf8))
{
}

qint64 UserRegex::workLimitFor(qsizetype length)
{
    const qint64 needed = kMatchStepsPerUnit * length;
    qint64 limit = kMatchLimit;
    for (size_t tier = 0; limit < needed && tier + 1 < kMatchLimitTiers; ++tier) {
        limit *= kMatchLimitTierFactor;
    }
    return limit;
}

UserRegexCheckedMatch UserRegex::firstMatchChecked(const QString& text) const
{
    if (!compiled_) {
        const std::optional<UserRegexMatch> match = firstMatch(text);
        return {match, false};
    }
    const QString subject = matchableText(text);
    Pcre2ThreadState& state = pcre2ThreadState();
    pcre2_set_match_limit(state.context, static_cast<uint32_t>(workLimitFor(subject.size())));
    const int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(subject.utf16()),
                               static_cast<PCRE2_SIZE>(subject.size()), 0, PCRE2_NO_UTF_CHECK, state.data,
                               state.context);
    if (rc == PCRE2_ERROR_NOMATCH) {
        return {};
    }
    if (rc < 0) {
        // The work limit, or the JIT stack or heap limit: the engine gave up.
        return {std::nullopt, true};
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(state.data);
    return {UserRegexMatch{static_cast<qsizetype>(vector[0]), static_cast<qsizetype>(vector[1])}, false};
}

UserRegex UserRegex::compile(const QString& pattern, bool caseSensitive)
{
    const std::optional<TranslatedPattern> translated = PatternTranslator(pattern, caseSensitive).translate();
    if (!translated) {
        throw InvalidUserRegexError();
    }
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    if (!caseSensitive) {
        options |= QRegularExpression::CaseInsensitiveOption;
    }
    std::vector<QRegularExpression> tiers;
    for (qint64 limit = kMatchLimit; tiers.size() < kMatchLimitTiers; limit *= kMatchLimitTierFactor) {
        // Qt compiles each tier on its first use only.
        tiers.emplace_back(QStringLiteral("(*LIMIT_MATCH=%1)").arg(limit) + translated->pattern, options);
    }
    if (!tiers.front().isValid()) {
        // What JavaScript accepts but PCRE2 cannot run (a lookbehind of
        // varying length, a count above 65535) is reported the same way.
        throw InvalidUserRegexError();
    }
    return UserRegex(pattern, caseSensitive, std::move(tiers),
                     UserRegexCompiled::compile(translated->pattern, caseSensitive),
                     compileUserRegexUtf8(translated->pattern, caseSensitive, translated->requiredRuns,
                                          translated->leadingRuns));
}

const QRegularExpression& UserRegex::regexFor(const QString& subject) const
{
    const qint64 needed = kMatchStepsPerUnit * subject.size();
    qint64 limit = kMatchLimit;
    size_t tier = 0;
    while (limit < needed && tier + 1 < regexTiers_.size()) {
        limit *= kMatchLimitTierFactor;
        ++tier;
    }
    return regexTiers_[tier];
}

QString UserRegex::escape(const QString& text)
{
    static const QString syntax = QStringLiteral("^$\\.*+?()[]{}|/");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (syntax.contains(c)) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    return escaped;
}

std::optional<UserRegexMatch> UserRegex::firstMatch(const QString& text, qsizetype from) const
{
    const QString subject = matchableText(text);
    const QRegularExpressionMatch match = regexFor(subject).match(subject, from, QRegularExpression::NormalMatch,
                                                                  QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return UserRegexMatch{match.capturedStart(), match.capturedEnd()};
}

std::vector<UserRegexMatch> UserRegex::nonEmptyMatches(const QString& text) const
{
    const QString subject = matchableText(text);
    const QRegularExpression& regex = regexFor(subject);
    std::vector<UserRegexMatch> matches;
    qsizetype from = 0;
    while (from <= subject.size()) {
        const QRegularExpressionMatch match = regex.match(subject, from, QRegularExpression::NormalMatch,
                                                           QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch()) {
            break;
        }
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        if (end > start) {
            matches.push_back({start, end});
            from = end;
        } else {
            // After an empty match the search moves on by one code point.
            const bool pair = end + 1 < subject.size() && subject.at(end).isHighSurrogate()
                              && subject.at(end + 1).isLowSurrogate();
            from = end + (pair ? 2 : 1);
        }
    }
    return matches;
}

}  // namespace corvane
