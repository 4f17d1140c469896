// The timeline's text: laid out by the same code that measures the entries'
// extents (layOutTimelineText, the metrics' style for its role) and painted,
// so a card is exactly as tall as computed. User text is never markup:
// highlights and links are formats over ranges, and clicks, links and
// selection use the layout's own hit test.
#pragma once

#include "presentation/screens/pane/dialog_timeline_metrics.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class AppThemeState;

class DialogCardTextItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DialogCardText)
    Q_MOC_INCLUDE("presentation/theme/app_theme_state.h")
    Q_PROPERTY(corvane::AppThemeState* theme READ theme WRITE setTheme NOTIFY styleChanged)
    Q_PROPERTY(Role role READ role WRITE setRole NOTIFY styleChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY styleChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Each entry: {start, end, active, modified}; offsets in UTF-16 units of text.
    Q_PROPERTY(QVariantList highlights READ highlightsVariant WRITE setHighlightsVariant NOTIFY highlightsChanged)
    // Links are found in the text itself (the notes).
    Q_PROPERTY(bool detectLinks READ detectLinks WRITE setDetectLinks NOTIFY styleChanged)
    // Invalid: the role's colour.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY styleChanged)
    Q_PROPERTY(bool selectable READ selectable WRITE setSelectable NOTIFY styleChanged)
    Q_PROPERTY(bool centred READ centred WRITE setCentred NOTIFY styleChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY layoutChanged)

public:
    enum Role { PromptBody, Badge, CreationDate, CopyLabel, NotesTitle, NotesBody, Hint };
    Q_ENUM(Role)

    explicit DialogCardTextItem(QQuickItem* parent = nullptr);

    AppThemeState* theme() const { return theme_; }
    void setTheme(AppThemeState* theme);
    Role role() const { return role_; }
    void setRole(Role role);
    double textScale() const { return textScale_; }
    void setTextScale(double scale);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    QVariantList highlightsVariant() const;
    void setHighlightsVariant(const QVariantList& list);
    bool detectLinks() const { return detectLinks_; }
    void setDetectLinks(bool on);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor linkColor() const { return linkColor_; }
    void setLinkColor(const QColor& color);
    bool selectable() const { return selectable_; }
    void setSelectable(bool on);
    QString selectedText() const;
    bool centred() const { return centred_; }
    void setCentred(bool on);
    int lineCount() const { return laid_.lineCount; }

    // Roles that stay on one line.
    static bool isOneLine(Role role);
    static TimelineTextRole timelineRole(Role role);

    // The character position under a local point (0..text length).
    Q_INVOKABLE int offsetAt(const QPointF& point) const;
    // The link under a local point, or empty.
    Q_INVOKABLE QString linkAt(const QPointF& point) const;
    // The smallest local rectangle around the range's glyphs; empty when the range is.
    Q_INVOKABLE QRectF rectForRange(int start, int end) const;
    Q_INVOKABLE void selectRange(int start, int end);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void copySelection() const;

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void highlightsChanged();
    void styleChanged();
    void layoutChanged();
    void selectionChanged();
    // A primary press and release at most 4 px apart: the offset under it,
    // and the link there (empty when none).
    void clicked(int offset, const QString& link);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void relayout();
    TimelineTextLayout layOut(double width, bool withDrawnFormats) const;
    QList<QTextLayout::FormatRange> formats(bool withSelection) const;

    QPointer<AppThemeState> theme_;
    Role role_ = PromptBody;
    double textScale_ = 1.0;
    QString text_;
    QList<TextMatchHighlight> highlights_;
    bool detectLinks_ = false;
    QList<std::pair<TextRange, QString>> links_;
    QColor color_;
    QColor linkColor_;
    bool selectable_ = true;
    bool centred_ = false;
    TextStyle style_;
    TimelineTextLayout laid_;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    std::optional<QPointF> pressAt_;
    int pressOffset_ = 0;
    bool dragging_ = false;
};

}  // namespace corvane
