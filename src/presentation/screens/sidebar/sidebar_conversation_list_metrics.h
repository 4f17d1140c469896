// The exact heights of the task list's rows (tiles and the three kinds of
// separator), computed from the data before a row is built, with the same
// styles and text measurement the tiles draw with (MatchHighlightedText).
// One-line texts measure once per style; a title is laid out only when it
// carries a quick-search match (once per title and width), and wrapped only
// when a match would be cut by its ellipsis.
#pragma once

#include "core/utils/clock.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/theme/app_theme_data.h"
#include "presentation/widgets/match_highlight.h"

#include <QtCore/QHash>
#include <QtCore/QVariantMap>

#include <array>
#include <memory>
#include <optional>

namespace corvane {

class SidebarTileLayoutMetrics {
public:
    static SidebarTileLayoutMetrics fromTheme(const AppThemeData& theme, const Clock* clock = &Clock::system());

    // The tile's numbers, shared with the views.
    static constexpr double kPaddingLeft = 10;
    static constexpr double kPaddingRight = 8;
    static constexpr double kPaddingVertical = 8;
    static constexpr double kStatusDot = 10;
    static constexpr double kDotGap = 8;
    static constexpr double kPreviewGap = 2;
    static constexpr double kChipGap = 6;
    static constexpr double kChipHeight = 22;
    static constexpr double kProjectGap = 8;
    static constexpr double kProjectRowHeight = 28;
    static constexpr double kPinGap = 6;
    static constexpr double kPinSize = 14;
    static constexpr double kPriorityGap = 6;
    // Below the tile's content, inside its surface.
    static constexpr double kTileFoot = 2;
    static constexpr double kStatusSeparatorHeight = 22;
    static constexpr double kPrioritySeparatorHeight = 26;
    static constexpr double kDoneDaySeparatorHeight = 16;

    enum class Style { titleBold, titleRegular, preview, activity, priorityNumber };
    const TextStyle& style(Style style) const;

    double previewHeight() const;
    // The tiles' text styles as their views read them (size, weight, spacing,
    // line height, colour and the font itself).
    QVariantMap tileStyles() const;
    double activityRowHeight(bool showPriorityNumbers) const;
    double activityRowWidth(const QString& activityLabel, bool pinned, qint64 priority, bool showPriorityNumbers) const;
    // The title row at a cross-axis width: one line, or the wrapped title
    // when a highlighted match would be cut.
    double titleRowHeight(const SidebarConversationListRow& row, double width) const;
    double tileExtent(const SidebarConversationListRow& row, double width) const;
    // Any row, given the entry before it (none for the first).
    SidebarConversationListModel::Measured measure(const SidebarConversationListRow& row, bool first,
                                                   const ConversationListEntry* previous, double width) const;

    double oneLineHeight(Style style) const;
    double oneLineWidth(Style style, const QString& text) const;
    const Clock& clock() const { return *clock_; }

private:
    // What one line of a title shows at an available width, kept for the
    // next query: a title's fit does not depend on where its matches are.
    struct TitleFitKey {
        int style = 0;
        double available = 0;
        QString title;
        bool operator==(const TitleFitKey&) const = default;
        friend size_t qHash(const TitleFitKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.style, key.available, key.title);
        }
    };
    struct TitleFit {
        std::optional<qsizetype> prefix;  // none: the whole title fits
        double wrappedHeight = -1;        // laid out when first needed
    };
    static constexpr qsizetype kMaxTitleFits = 60000;
    TitleFit& titleFit(Style style, const QString& title, double available) const;

    static constexpr std::array<double, 5> kUnmeasured = {-1, -1, -1, -1, -1};
    // A tile's extent around its title row.
    double tileExtentAround(const SidebarConversationListRow& row, double titleRowHeight) const;

    TextStyle styles_[5];
    const Clock* clock_ = nullptr;
    // Per style: the one-line height (below 0 until measured), read for
    // every tile measured; per style and text: the width.
    std::shared_ptr<std::array<double, 5>> heights_ = std::make_shared<std::array<double, 5>>(kUnmeasured);
    std::shared_ptr<QHash<QString, double>> widths_ = std::make_shared<QHash<QString, double>>();
    std::shared_ptr<QHash<TitleFitKey, TitleFit>> titleFits_ = std::make_shared<QHash<TitleFitKey, TitleFit>>();
};

}  // namespace corvane
