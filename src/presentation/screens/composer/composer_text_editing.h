// The composer's own editing commands as pure functions over a text value:
// Tab and Shift+Tab indent and outdent whole lines, and the move to the end
// of a line stops before trailing blank lines instead of running past them.
// Only line feeds separate lines for indent and outdent.
#pragma once

#include "application/services/composer_text_controller.h"

#include <optional>
#include <vector>

namespace corvane {

// Where a line's removed indentation starts and how long it is (1 for a tab,
// 1 to 4 for spaces).
struct ComposerOutdentPrefixRemoval {
    qsizetype offset = 0;
    qsizetype length = 0;
    bool operator==(const ComposerOutdentPrefixRemoval&) const = default;
};

// The start of the line holding offset (clamped to the text).
qsizetype composerLineStart(const QString& text, qsizetype offset);

// The starts of the lines a selection covers; a caret covers its own line
// only when caretCounts. A selection ending right at a line start does not
// take that line.
std::vector<qsizetype> composerSelectedLineStarts(const QString& text, const TextSelection& selection,
                                                  bool caretCounts);

// A tab at the caret, or one at the start of every selected line. The value
// itself when nothing changes; the composing range is cleared otherwise.
ComposerValue composerIndent(const ComposerValue& value);
// Removes one leading tab, or up to four leading spaces, from every selected
// line (a caret's own line).
ComposerValue composerOutdent(const ComposerValue& value);

// The selection a move (collapse) or an extension towards the line end must
// produce when only blank lines follow the line; none when the field's own
// line-end behaviour applies.
std::optional<TextSelection> composerTrailingBlankLineAwareLineEnd(const ComposerValue& value, bool collapse);

}  // namespace corvane
