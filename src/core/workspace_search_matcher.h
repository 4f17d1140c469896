// The matching rules of the workspace search, shared by the search
// repository (hits and preview placement) and the highlight service, so that
// hits and highlights agree. Offsets count UTF-16 code units.
#pragma once

#include "core/search_modes.h"
#include "core/utils/text_range.h"

#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace corvane {

struct WorkspaceSearchTokenSpan {
    QString text;
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const WorkspaceSearchTokenSpan& other) const = default;
};

struct WorkspaceSearchableField {
    QString text;
    QList<WorkspaceSearchTokenSpan> tokens;

    // The field of a text with its tokens.
    static WorkspaceSearchableField of(const QString& text);
    bool operator==(const WorkspaceSearchableField& other) const = default;
};

// One white-space-free piece of a query and its tokens.
struct WorkspaceSearchChunk {
    QString text;
    QStringList tokens;

    bool operator==(const WorkspaceSearchChunk& other) const = default;
};

// A preview with its match markers removed, and the ranges they enclosed.
struct WorkspaceSearchMarkedText {
    QString text;
    QList<TextRange> ranges;

    bool operator==(const WorkspaceSearchMarkedText& other) const = default;
};

class WorkspaceSearchMatcher {
public:
    WorkspaceSearchMatcher() = delete;

    // "[\p{L}\p{N}_]+" with Unicode properties, compiled once.
    static const QRegularExpression& searchTokenPattern();

    static QList<WorkspaceSearchChunk> searchChunks(const QString& query);
    static bool usesTokenMatching(const QString& query);
    static bool hasQuotedTokenQuery(const QString& query);
    static QList<WorkspaceSearchTokenSpan> tokenize(const QString& text);

    static std::optional<TextRange> findChunkMatch(const WorkspaceSearchableField& field,
                                                   const WorkspaceSearchChunk& chunk, bool caseSensitive,
                                                   bool wholeWord);
    static std::optional<TextRange> findBestFieldMatch(const WorkspaceSearchableField& field,
                                                       const QList<WorkspaceSearchChunk>& chunks, bool caseSensitive,
                                                       bool wholeWord);
    static bool matchesAllChunks(const QList<WorkspaceSearchableField>& fields,
                                 const QList<WorkspaceSearchChunk>& chunks, bool caseSensitive, bool wholeWord);

    // Highlight ranges: sorted by start then end, without duplicates.
    static QList<TextRange> findAllMatches(const QString& text, const SearchModes& modes,
                                           const QString& query);
    static WorkspaceSearchMarkedText parseMarkedText(const QString& text);
    static qsizetype indexOfText(const QString& text, const QString& needle, bool caseSensitive);

private:
    // Every match of one chunk in one field; with firstOnly the scan stops
    // at the first.
    static QList<TextRange> findAllChunkMatches(const WorkspaceSearchableField& field,
                                                const WorkspaceSearchChunk& chunk, bool caseSensitive,
                                                bool wholeWord, bool firstOnly = false);
    static QList<TextRange> findLiteralMatches(const QString& text, const QString& needle, bool caseSensitive,
                                               bool firstOnly = false);
};

}  // namespace corvane
