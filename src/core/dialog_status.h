// The status vocabulary of prompts and tasks. Statuses are plain texts so
// that rows from older versions, sync or backups never fail to load; only
// the five exact upper-case texts below are known, and every operation says
// what it does with any other text.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>

namespace corvane {

class DialogStatus {
public:
    DialogStatus() = delete;

    static constexpr QStringView draft = u"DRAFT";
    static constexpr QStringView open = u"OPEN";
    static constexpr QStringView executing = u"EXECUTING";
    static constexpr QStringView done = u"DONE";
    static constexpr QStringView rejected = u"REJECTED";

    // The five known statuses in canonical order (filters, palettes, menus,
    // board columns, the badge cycle).
    static const QStringList& canonicalOrder();
    static bool isKnown(const QString& status);
    // 0-based position in canonical order, or nullopt for an unknown text.
    static std::optional<int> canonicalIndex(const QString& status);

    // Lower counts more for a task: EXECUTING 0, OPEN 1, DRAFT 2, DONE 3,
    // REJECTED 4; an unknown text ranks as OPEN.
    static int precedenceRank(const QString& status);

    // The task's status: the first text of the lowest rank; "DRAFT" when empty.
    static QString summarize(const QStringList& statuses);
    // The known label, or one built from the text (IN_REVIEW -> In Review).
    static QString displayLabel(const QString& status);
    // Default ARGB colour; OPEN's colour for an unknown text.
    static quint32 colorOf(const QString& status);
    // The next status in canonical order, wrapping; "OPEN" for an unknown text.
    static QString next(const QString& status);

private:
    static QString capitalizeWord(const QString& word);
};

}  // namespace corvane
