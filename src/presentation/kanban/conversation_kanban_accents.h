// The accent colour of a board column or section: a status colour (the
// user's palette) for status ids, a priority accent for "priority-N" ids.
// Sections follow the other dimension than the columns.
#pragma once

#include "presentation/kanban/conversation_kanban_organizer.h"

#include <QtGui/QColor>

#include <functional>

namespace corvane {

// The accent of a status code (the palette's colour, or the default).
using KanbanStatusAccent = std::function<QColor(const QString& status)>;

// N of "priority-N" normalised to 1..5; 3 for anything else.
int kanbanPriorityFromBoardKey(const QString& id);
QColor kanbanColumnAccentColor(ConversationKanbanGroupingMode grouping, const QString& columnId,
                               const KanbanStatusAccent& statusAccent);
QColor kanbanSectionAccentColor(ConversationKanbanGroupingMode grouping, const QString& sectionId,
                                const KanbanStatusAccent& statusAccent);

}  // namespace corvane
