// The exact height of every timeline entry (prompt card, notes card, hint),
// computed from text measurement before the entry is built, and the text
// layout the entries draw with. Both go through layOutTimelineText, so a
// computed extent equals the built view's height. Needs a QGuiApplication
// (fonts), no QML engine.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "core/dialog_prompt_text_projection.h"
#include "presentation/theme/app_theme_data.h"
#include "presentation/widgets/match_highlight.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <memory>
#include <optional>

#include <QtGui/QTextLayout>

namespace corvane {

class WorkspaceQuickSearchService;
class WorkspaceSearchHighlightService;

// The wrapping rows of the card (tiles, badges): items left to right with 6 px
// between items and between lines. An item wider than the line on an empty
// line stays there; an infinite width puts everything on one line.
inline constexpr double kWrapSpacing = 6;
double wrapMeasurementHeight(const QList<QSizeF>& sizes, double maxWidth);

// The longest a collapsed prompt preview is.
inline constexpr qsizetype kCollapsedPromptLength = 320;

// The draft text when there is one, else the latest saved version's text.
QString dialogBodyText(const DialogListItem& item);
DialogPromptTextProjection dialogPromptProjection(const DialogListItem& item, bool expanded);
// Expanded, or collapsed with a highlight in the part the collapsed text cuts off.
bool dialogHasEffectivelyExpandedPrompt(bool expanded, const DialogListItem& item,
                                        const QList<TextMatchHighlight>& highlights);
// Quick-search matches while its overlay is visible, else the workspace search's ranges.
QList<TextMatchHighlight> resolvedEntryHighlights(const QString& entryId, const WorkspaceQuickSearchService& quickSearch,
                                                  const WorkspaceSearchHighlightService& highlights,
                                                  const QString& text);

// "1 attachment", "2 attachments".
QString attachmentCountLabel(qint64 count);
// "FILE" without a usable extension, else the extension in upper case.
QString attachmentExtensionLabel(const QString& fileName);

// Every text of the timeline is laid out here, for measuring and for drawing.
struct TimelineTextLayout {
    std::shared_ptr<QTextLayout> layout;  // lines positioned from y = 0
    double width = 0;                     // the widest line's natural width
    double height = 0;
    int lineCount = 0;
};
// maxWidth none: one unbounded line per paragraph. maxLines: at most that
// many lines. Formats that change the font (links) take part in the layout.
TimelineTextLayout layOutTimelineText(const QString& text, const TextStyle& style, double textScale,
                                      std::optional<double> maxWidth, std::optional<int> maxLines = std::nullopt,
                                      const QList<QTextLayout::FormatRange>& formats = {},
                                      Qt::Alignment alignment = Qt::AlignLeft);
// The links of the notes drawn in their own weight (600), underlined; colour
// is left to the view.
QList<QTextLayout::FormatRange> noteLinkFormats(const QString& notes, const QColor& linkColor = QColor());

// The text styles of the timeline, by the role a text plays.
enum class TimelineTextRole { promptBody, badge, creationDate, copyLabel, notesTitle, notesBody, hint };

struct DialogExtentInput {
    const DialogListItem* item = nullptr;
    bool effectivelyExpanded = false;
    bool attachmentsExpanded = false;
    bool showCreationDate = false;
};

class DialogTimelineLayoutMetrics {
public:
    static DialogTimelineLayoutMetrics fromTheme(const AppThemeData& theme, double textScale = 1.0,
                                                 const Clock* clock = &Clock::system());

    // Card layout numbers shared with the views.
    static constexpr double kCardPadding = 10;
    static constexpr double kCardHeaderHeight = 48;
    static constexpr double kCardSectionGap = 8;
    static constexpr double kCardBottomRoom = 12;  // below the card, room for its shadow
    static constexpr double kFooterGap = 10;
    static constexpr double kTileSize = 54;
    static constexpr int kCollapsedTileCount = 4;
    static constexpr double kBadgePaddingH = 7;
    static constexpr double kBadgePaddingV = 4;
    static constexpr double kCreationDateTopPadding = 4;
    static constexpr double kCopyLabelPaddingH = 10;
    static constexpr double kCopyLabelPaddingV = 6;
    static constexpr double kCopyArrowWidth = 30;
    static constexpr double kCopyButtonMinHeight = 30;
    static constexpr double kNotesPaddingTop = 12;
    static constexpr double kNotesPaddingBottom = 16;
    static constexpr double kNotesPaddingH = 12;
    static constexpr double kNotesTitleMinHeight = 22;
    static constexpr double kNotesBoxPaddingV = 14;
    static constexpr double kNotesBoxPaddingLeft = 24;  // the accent bar and its air
    static constexpr double kNotesBoxPaddingRight = 24;
    static constexpr double kHintPaddingH = 8;
    static constexpr double kHintPaddingTop = 4;

    const TextStyle& style(TimelineTextRole role) const;
    double textScale() const { return textScale_; }
    const Clock& clock() const { return *clock_; }

    double hintExtentFor(double width) const;
    double notesExtentFor(const QString& notes, double width) const;
    double dialogExtentFor(const DialogExtentInput& input, double width) const;

    // The parts of a card's height, for the views and tests.
    double promptTextWidth(double width) const;  // the card's inner width
    double promptTextHeight(const DialogListItem& item, bool effectivelyExpanded, double width) const;
    double attachmentsSectionHeight(qint64 count, bool expanded, double innerWidth) const;
    double metadataRowHeight(const DialogListItem& item, qint64 count, bool showCreationDate, double innerWidth) const;
    QSizeF copyButtonSize() const;
    QSizeF metaBadgeSize(const QString& label) const;
    QSizeF creationDateSize(const QString& text) const;
    // The footer's badge labels in order (tags, count, update time); the
    // creation date is separate.
    QStringList metadataBadgeLabels(const DialogListItem& item, qint64 count) const;
    QString updatedLabel(const DialogListItem& item) const;
    static QString createdLabel(const DialogListItem& item);

    QSizeF oneLineSize(TimelineTextRole role, const QString& text) const;
    double oneLineWidth(TimelineTextRole role, const QString& text) const;
    double oneLineHeight(TimelineTextRole role, const QString& text) const;
    double textHeight(TimelineTextRole role, const QString& text, double maxWidth) const;

private:
    TextStyle styles_[7];
    double textScale_ = 1.0;
    const Clock* clock_ = nullptr;
    std::shared_ptr<QHash<QString, QSizeF>> oneLineCache_ = std::make_shared<QHash<QString, QSizeF>>();
};

}  // namespace corvane
