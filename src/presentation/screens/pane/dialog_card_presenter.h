// What one prompt card shows, decided here: the preview's text and
// highlights after the search rule of the expansion, the badges' labels,
// the layout numbers the card shares with its extent, and the map from a
// clicked character back to the stored text.
#pragma once

#include "presentation/screens/pane/dialog_card_value.h"
#include "presentation/screens/pane/dialog_timeline_metrics.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class DialogCardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant card READ card WRITE setCard NOTIFY inputChanged)
    Q_PROPERTY(bool promptExpanded READ promptExpanded WRITE setPromptExpanded NOTIFY inputChanged)
    // Source-text highlights: {start, end, active, modified}.
    Q_PROPERTY(QVariantList highlights READ highlights WRITE setHighlights NOTIFY inputChanged)

    Q_PROPERTY(QString dialogId READ dialogId NOTIFY inputChanged)
    Q_PROPERTY(QString status READ status NOTIFY inputChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY inputChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY inputChanged)
    Q_PROPERTY(QVariantList displayHighlights READ displayHighlights NOTIFY inputChanged)
    Q_PROPERTY(bool effectivelyExpanded READ effectivelyExpanded NOTIFY inputChanged)
    Q_PROPERTY(QString expandTooltip READ expandTooltip NOTIFY inputChanged)
    Q_PROPERTY(QStringList tagNames READ tagNames NOTIFY inputChanged)
    Q_PROPERTY(int attachmentCount READ attachmentCount NOTIFY inputChanged)
    Q_PROPERTY(QString attachmentCountLabel READ attachmentCountText NOTIFY inputChanged)
    Q_PROPERTY(QString updatedLabel READ updatedLabel NOTIFY inputChanged)
    Q_PROPERTY(QString createdLabel READ createdLabel NOTIFY inputChanged)

public:
    explicit DialogCardPresenter(QObject* parent = nullptr);

    QVariant card() const { return QVariant::fromValue(card_); }
    void setCard(const QVariant& card);
    bool promptExpanded() const { return promptExpanded_; }
    void setPromptExpanded(bool expanded);
    QVariantList highlights() const { return highlightsVariant_; }
    void setHighlights(const QVariantList& highlights);

    QString dialogId() const { return card_.item.dialog.id; }
    QString status() const { return card_.item.dialog.status; }
    QString versionLabel() const { return QStringLiteral("v") + QString::number(card_.item.dialog.currentVersionNumber); }
    QString displayText() const { return displayText_; }
    QVariantList displayHighlights() const { return displayHighlights_; }
    bool effectivelyExpanded() const { return effectivelyExpanded_; }
    QString expandTooltip() const
    {
        return effectivelyExpanded_ ? QStringLiteral("Collapse prompt") : QStringLiteral("Expand prompt");
    }
    QStringList tagNames() const { return card_.item.tagNames; }
    int attachmentCount() const { return int(card_.item.attachmentCount); }
    QString attachmentCountText() const;
    QString updatedLabel() const;
    QString createdLabel() const;

    // The stored text's offset of a character of the preview.
    Q_INVOKABLE int sourceOffsetForDisplayOffset(int displayOffset) const;
    // The preview's ranges showing a stored-text range: [{start, end}], empty
    // when the preview cannot show it.
    Q_INVOKABLE QVariantList displayRangesForSourceRange(int start, int end) const;
    // The attachments' part of a card: the strip with 8 px above and below, or an 8 px gap.
    Q_INVOKABLE static double attachmentsSectionHeight(int count, double innerWidth, bool expanded);

signals:
    void inputChanged();

private:
    void recompute();

    DialogCardValue card_;
    bool promptExpanded_ = false;
    QVariantList highlightsVariant_;
    QString displayText_;
    QVariantList displayHighlights_;
    bool effectivelyExpanded_ = false;
};


// The card's layout numbers as its QML reads them; the extents use the same.
class DialogCardLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double padding READ padding CONSTANT)
    Q_PROPERTY(double headerHeight READ headerHeight CONSTANT)
    Q_PROPERTY(double sectionGap READ sectionGap CONSTANT)
    Q_PROPERTY(double bottomRoom READ bottomRoom CONSTANT)
    Q_PROPERTY(double footerGap READ footerGap CONSTANT)
    Q_PROPERTY(double wrapSpacing READ wrapSpacing CONSTANT)
    Q_PROPERTY(double tileSize READ tileSize CONSTANT)
    Q_PROPERTY(double badgePaddingH READ badgePaddingH CONSTANT)
    Q_PROPERTY(double badgePaddingV READ badgePaddingV CONSTANT)
    Q_PROPERTY(double creationDateTopPadding READ creationDateTopPadding CONSTANT)
    Q_PROPERTY(double copyLabelPaddingH READ copyLabelPaddingH CONSTANT)
    Q_PROPERTY(double copyLabelPaddingV READ copyLabelPaddingV CONSTANT)
    Q_PROPERTY(double copyArrowWidth READ copyArrowWidth CONSTANT)
    Q_PROPERTY(double copyButtonMinHeight READ copyButtonMinHeight CONSTANT)
    Q_PROPERTY(double notesPaddingTop READ notesPaddingTop CONSTANT)
    Q_PROPERTY(double notesPaddingBottom READ notesPaddingBottom CONSTANT)
    Q_PROPERTY(double notesPaddingH READ notesPaddingH CONSTANT)
    Q_PROPERTY(double notesTitleMinHeight READ notesTitleMinHeight CONSTANT)
    Q_PROPERTY(double notesBoxPaddingV READ notesBoxPaddingV CONSTANT)
    Q_PROPERTY(double notesBoxPaddingLeft READ notesBoxPaddingLeft CONSTANT)
    Q_PROPERTY(double notesBoxPaddingRight READ notesBoxPaddingRight CONSTANT)
    Q_PROPERTY(double hintPaddingH READ hintPaddingH CONSTANT)
    Q_PROPERTY(double hintPaddingTop READ hintPaddingTop CONSTANT)
    Q_PROPERTY(int collapsedTileCount READ collapsedTileCount CONSTANT)


public:
    using QObject::QObject;

    static double padding() { return DialogTimelineLayoutMetrics::kCardPadding; }
    static double headerHeight() { return DialogTimelineLayoutMetrics::kCardHeaderHeight; }
    static double sectionGap() { return DialogTimelineLayoutMetrics::kCardSectionGap; }
    static double bottomRoom() { return DialogTimelineLayoutMetrics::kCardBottomRoom; }
    static double footerGap() { return DialogTimelineLayoutMetrics::kFooterGap; }
    static double wrapSpacing() { return kWrapSpacing; }
    static double tileSize() { return DialogTimelineLayoutMetrics::kTileSize; }
    static double badgePaddingH() { return DialogTimelineLayoutMetrics::kBadgePaddingH; }
    static double badgePaddingV() { return DialogTimelineLayoutMetrics::kBadgePaddingV; }
    static double creationDateTopPadding() { return DialogTimelineLayoutMetrics::kCreationDateTopPadding; }
    static double copyLabelPaddingH() { return DialogTimelineLayoutMetrics::kCopyLabelPaddingH; }
    static double copyLabelPaddingV() { return DialogTimelineLayoutMetrics::kCopyLabelPaddingV; }
    static double copyArrowWidth() { return DialogTimelineLayoutMetrics::kCopyArrowWidth; }
    static double copyButtonMinHeight() { return DialogTimelineLayoutMetrics::kCopyButtonMinHeight; }
    static double notesPaddingTop() { return DialogTimelineLayoutMetrics::kNotesPaddingTop; }
    static double notesPaddingBottom() { return DialogTimelineLayoutMetrics::kNotesPaddingBottom; }
    static double notesPaddingH() { return DialogTimelineLayoutMetrics::kNotesPaddingH; }
    static double notesTitleMinHeight() { return DialogTimelineLayoutMetrics::kNotesTitleMinHeight; }
    static double notesBoxPaddingV() { return DialogTimelineLayoutMetrics::kNotesBoxPaddingV; }
    static double notesBoxPaddingLeft() { return DialogTimelineLayoutMetrics::kNotesBoxPaddingLeft; }
    static double notesBoxPaddingRight() { return DialogTimelineLayoutMetrics::kNotesBoxPaddingRight; }
    static double hintPaddingH() { return DialogTimelineLayoutMetrics::kHintPaddingH; }
    static double hintPaddingTop() { return DialogTimelineLayoutMetrics::kHintPaddingTop; }
    static int collapsedTileCount() { return DialogTimelineLayoutMetrics::kCollapsedTileCount; }

};

}  // namespace corvane
