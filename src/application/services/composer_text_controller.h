// The composer's text model: text, selection and input-method composing
// range with change notification, plus the search highlights painted into
// the text, tab stops every 4 columns and caret moves. The editor service
// owns the one instance; the composer view only lays out what it builds.
#pragma once

#include "core/utils/text_range.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QRgb>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace corvane {

// A selection in UTF-16 code units; negative offsets mean no selection.
struct TextSelection {
    qsizetype baseOffset = -1;
    qsizetype extentOffset = -1;
    bool isDirectional = false;

    static TextSelection collapsed(qsizetype offset) { return {offset, offset, false}; }
    bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
    bool isCollapsed() const { return baseOffset == extentOffset; }
    qsizetype start() const { return std::min(baseOffset, extentOffset); }
    qsizetype end() const { return std::max(baseOffset, extentOffset); }
    bool operator==(const TextSelection& other) const = default;
};

struct ComposerValue {
    QString text;
    TextSelection selection = TextSelection::collapsed(0);
    TextRange composing;  // TextRange::empty() when nothing is being composed

    bool operator==(const ComposerValue& other) const = default;
};

enum class ComposerHighlightKind { none, match, activeMatch, modifiedMatch, activeModifiedMatch };

// Background colour of a highlight kind (ARGB); 0 for none.
QRgb composerHighlightColor(ComposerHighlightKind kind);

// One styled piece of the painted text.
struct ComposerSpanPiece {
    qsizetype from = 0;
    qsizetype to = 0;
    ComposerHighlightKind highlight = ComposerHighlightKind::none;
    bool composing = false;  // drawn underlined
    // A tab drawn as a blank this many space widths wide (0: not a tab).
    int tabColumns = 0;
    bool operator==(const ComposerSpanPiece& other) const = default;
};

struct ComposerTextSpan {
    // True when the toolkit's default painting applies (no tab, no highlight):
    // the text in the base style with only the composing range underlined.
    bool isDefault = true;
    TextRange composing;
    std::vector<ComposerSpanPiece> pieces;  // empty when isDefault
    // Width of one space in the style, in pixels (only with tabs).
    qreal spaceWidth = 0;
};

// The measured width of a space for one text style and scale.
struct ComposerTabMetrics {
    qreal spaceWidth = 0;
    static ComposerTabMetrics resolve(const QFont& font, qreal textScale);
};

class ComposerTextController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the editor service")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(int selectionStart READ selectionStart NOTIFY changed)
    Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY changed)
    Q_PROPERTY(int cursorPosition READ cursorPosition NOTIFY changed)
public:
    static constexpr int tabWidth = 4;

    explicit ComposerTextController(QObject* parent = nullptr);

    const ComposerValue& value() const { return value_; }
    // Replaces the value; notifies when it differs.
    void setValue(ComposerValue value);
    QString text() const { return value_.text; }
    // New text with the caret at its end and no composing range.
    void setText(const QString& text);
    void setSelection(TextSelection selection);
    void setComposing(TextRange composing);
    int selectionStart() const;
    int selectionEnd() const;
    int cursorPosition() const;

    void setSearchHighlights(std::vector<TextRange> ranges, std::optional<int> activeIndex,
                             std::vector<bool> modifiedFlags, bool notify = true);
    const std::vector<TextRange>& searchHighlightRanges() const { return ranges_; }

    Q_INVOKABLE void moveCaretTo(int offset);

    // The styled pieces to paint, for the given base font and text scale.
    ComposerTextSpan buildTextSpan(const QFont& font, qreal textScale, bool withComposing) const;

    // How many times the tab metrics were measured (they are cached per key).
    int tabMetricsResolveCount() const { return tabMetricsResolves_; }

signals:
    void changed();

private:
    static TextRange clampRange(const TextRange& range, qsizetype length);
    std::vector<TextRange> normalizedSearchHighlightRanges(qsizetype length) const;
    const ComposerTabMetrics& resolveTabMetrics(const QFont& font, qreal textScale) const;
    std::vector<ComposerSpanPiece> buildSegmentedSpan(const std::vector<TextRange>& normalized,
                                                      const TextRange& composing, bool withTabs) const;

    ComposerValue value_;
    std::vector<TextRange> ranges_;
    std::vector<bool> modifiedFlags_;
    std::optional<int> activeIndex_;

    struct TabMetricsKey {
        QFont font;
        qreal scale = 1;
        int tabWidth = 4;
        bool operator==(const TabMetricsKey& other) const = default;
    };
    mutable std::optional<TabMetricsKey> tabKey_;
    mutable ComposerTabMetrics tabMetrics_;
    mutable int tabMetricsResolves_ = 0;
};

}  // namespace corvane
