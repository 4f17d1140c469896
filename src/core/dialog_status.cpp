/*
 * Answers questions about a status from one constant table, searched by exact, case-sensitive
 * text. Row order gives the canonical index and the cycle, while a separate rank column decides
 * which status stands for a whole task. For an unknown text, rank and colour come from the OPEN
 * row, and the label is built from the text itself.
 */
#include "core/dialog_status.h"

#include "core/utils/white_space.h"

#include <array>

namespace corvane {

namespace {

struct StatusInfo {
    QStringView status;
    QStringView label;
    int precedenceRank;
    quint32 color;
};

// In canonical order.
constexpr std::array<StatusInfo, 5> statusTable = {{
    {u"DRAFT", u"Draft", 2, 0xFF4B5563},
    {u"OPEN", u"Open", 1, 0xFF2563EB},
    {u"EXECUTING", u"Executing", 0, 0xFFEAB308},
    {u"DONE", u"Done", 3, 0xFF167A45},
    {u"REJECTED", u"Rejected", 4, 0xFFDC2626},
}};

// Must stay the row of OPEN in statusTable, because unknown texts borrow their rank and colour
// through it.
constexpr int openIndex = 1;

// Null means unknown. Otherwise the pointer leads into statusTable itself, not to a copy, which
// lets canonicalIndex subtract the table's start to get the row.
const StatusInfo* find(const QString& status)
{
    for (const StatusInfo& info : statusTable) {
        if (info.status == status) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace

const QStringList& DialogStatus::canonicalOrder()
{
    static const QStringList order = [] {
        QStringList list;
        for (const StatusInfo& info : statusTable) {
            list.append(info.status.toString());
        }
        return list;
    }();
    return order;
}

bool DialogStatus::isKnown(const QString& status)
{
    return find(status) != nullptr;
}

std::optional<int> DialogStatus::canonicalIndex(const QString& status)
{
    const StatusInfo* info = find(status);
    if (info == nullptr) {
        return std::nullopt;
    }
    return static_cast<int>(info - statusTable.data());
}

int DialogStatus::precedenceRank(const QString& status)
{
    const StatusInfo* info = find(status);
    return info != nullptr ? info->precedenceRank : statusTable[openIndex].precedenceRank;
}

QString DialogStatus::summarize(const QStringList& statuses)
{
    const QString* best = nullptr;
    int bestRank = 0;
    for (const QString& status : statuses) {
        const int rank = precedenceRank(status);
        // The strict comparison keeps the first of equal ranks: in {"FOO", "OPEN"} both rank 1, so
        // "FOO" is returned, unchanged.
        if (best == nullptr || rank < bestRank) {
            best = &status;
            bestRank = rank;
        }
    }
    return best != nullptr ? *best : draft.toString();
}

QString DialogStatus::displayLabel(const QString& status)
{
    if (const StatusInfo* info = find(status)) {
        return info->label.toString();
    }
    // Split at every run of underscores and white space; empty pieces drop out.
    QStringList words;
    QString word;
    for (const QChar c : status) {
        if (c == QLatin1Char('_') || whitespace::isRun(c.unicode())) {
            if (!word.isEmpty()) {
                words.append(capitalizeWord(word));
                word.clear();
            }
        } else {
            word.append(c);
        }
    }
    // The last word has no separator after it to trigger the append above.
    if (!word.isEmpty()) {
        words.append(capitalizeWord(word));
    }
    // A text of separators alone, such as "__", yields no words and is shown as it stands.
    return words.isEmpty() ? status : words.join(QLatin1Char(' '));
}

QString DialogStatus::capitalizeWord(const QString& word)
{
    const QString lower = word.toLower();
    // The first character is a whole code point, so a letter outside the
    // basic plane is upper-cased rather than cut in half.
    const qsizetype firstLength = lower.size() > 1 && lower.at(0).isHighSurrogate() && lower.at(1).isLowSurrogate() ? 2 : 1;
    return lower.left(firstLength).toUpper() + lower.mid(firstLength);
}

quint32 DialogStatus::colorOf(const QString& status)
{
    const StatusInfo* info = find(status);
    return info != nullptr ? info->color : statusTable[openIndex].color;
}

QString DialogStatus::next(const QString& status)
{
    const std::optional<int> index = canonicalIndex(status);
    if (!index) {
        return open.toString();
    }
    // REJECTED is row 4, and (4 + 1) % 5 = 0 leads back to DRAFT.
    return statusTable[(*index + 1) % statusTable.size()].status.toString();
}

}  // namespace corvane
