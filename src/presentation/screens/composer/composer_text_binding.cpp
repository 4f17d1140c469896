#include "presentation/screens/composer/composer_text_binding.h"

#include "presentation/shortcuts/workspace_shortcut_router.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtQml/qqml.h>
#include <QtQuick/QQuickTextDocument>

#include <algorithm>

namespace corvane {

namespace {

QTextCharFormat formatOf(const ComposerFormatRun& run)
{
    QTextCharFormat format;
    if (run.highlight != ComposerHighlightKind::none) {
        format.setBackground(QColor::fromRgba(composerHighlightColor(run.highlight)));
        // The highlight colours are light in every theme; a dark theme's light
        // text would be unreadable on them.
        format.setForeground(QColor(0x1C, 0x19, 0x17));
    }
    if (run.underline) {
        format.setFontUnderline(true);
    }
    return format;
}

}  // namespace

void ComposerSpanHighlighter::setRuns(std::vector<ComposerFormatRun> runs)
{
    if (runs == runs_) {
        return;
    }
    runs_ = std::move(runs);
    rehighlight();
}

void ComposerSpanHighlighter::highlightBlock(const QString& text)
{
    if (runs_.empty()) {
        return;
    }
    const int blockStart = currentBlock().position();
    const int blockEnd = blockStart + static_cast<int>(text.size());
    // The first run that ends after the block starts.
    auto it = std::partition_point(runs_.begin(), runs_.end(), [blockStart](const ComposerFormatRun& run) {
        return run.start + run.length <= blockStart;
    });
    for (; it != runs_.end() && it->start < blockEnd; ++it) {
        const int from = std::max(it->start, blockStart);
        const int to = std::min(it->start + it->length, blockEnd);
        if (from < to) {
            setFormat(from - blockStart, to - from, formatOf(*it));
        }
    }
}

ComposerTextBinding::ComposerTextBinding(QObject* parent) : QObject(parent) {}

ComposerTextBinding::~ComposerTextBinding()
{
    unbind();
}

void ComposerTextBinding::setController(ComposerTextController* controller)
{
    if (controller_ == controller) {
        return;
    }
    controller_ = controller;
    rebind();
    emit controllerChanged();
}

void ComposerTextBinding::setTarget(QQuickItem* target)
{
    if (target_ == target) {
        return;
    }
    target_ = target;
    rebind();
    emit targetChanged();
}

void ComposerTextBinding::setShortcutRouter(WorkspaceShortcutRouter* router)
{
    if (router_ == router) {
        return;
    }
    router_ = router;
    applyShortcutRouter();
    emit shortcutRouterChanged();
}

void ComposerTextBinding::componentComplete()
{
    complete_ = true;
    rebind();
    applyShortcutRouter();
}

void ComposerTextBinding::sync()
{
    ready_ = true;
    onControllerChanged();
}

void ComposerTextBinding::applyShortcutRouter()
{
    if (!complete_ || !target_) {
        return;
    }
    // The same attached object QML's `WorkspaceComposerShortcuts.router:` reaches.
    auto* attached = qobject_cast<WorkspaceComposerShortcutsAttached*>(
        qmlAttachedPropertiesObject<WorkspaceComposerShortcuts>(target_.data(), router_ != nullptr));
    if (attached) {
        attached->setRouter(router_);
    }
}

QTextDocument* ComposerTextBinding::document() const
{
    if (!target_) {
        return nullptr;
    }
    auto* quickDocument = qobject_cast<QQuickTextDocument*>(target_->property("textDocument").value<QObject*>());
    return quickDocument ? quickDocument->textDocument() : nullptr;
}

void ComposerTextBinding::unbind()
{
    for (const QMetaObject::Connection& connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    delete highlighter_.data();
    viewPreedit_.reset();
}

void ComposerTextBinding::rebind()
{
    unbind();
    if (!complete_ || !controller_ || !target_) {
        return;
    }
    QTextDocument* doc = document();
    if (doc) {
        highlighter_ = new ComposerSpanHighlighter(doc);
    }
    QQuickItem* item = target_.data();
    for (const char* signal : {SIGNAL(textChanged()), SIGNAL(cursorPositionChanged()), SIGNAL(selectionStartChanged()),
                               SIGNAL(selectionEndChanged()), SIGNAL(preeditTextChanged())}) {
        connections_.push_back(connect(item, signal, this, SLOT(onViewChanged())));
    }
    connections_.push_back(connect(item, SIGNAL(fontChanged(QFont)), this, SLOT(updateTabStops())));
    connections_.push_back(
        connect(controller_.data(), &ComposerTextController::changed, this, &ComposerTextBinding::onControllerChanged));
    updateTabStops();
    // The controller holds the text when the area appears.
    onControllerChanged();
}

void ComposerTextBinding::updateTabStops()
{
    if (!target_) {
        return;
    }
    const QFont font = target_->property("font").value<QFont>();
    const qreal distance = ComposerTextController::tabWidth * ComposerTabMetrics::resolve(font, 1.0).spaceWidth;
    target_->setProperty("tabStopDistance", distance);
}

ComposerValue ComposerTextBinding::viewValue(std::optional<Preedit>* preedit) const
{
    ComposerValue value;
    value.text = target_->property("text").toString();
    const int cursor = target_->property("cursorPosition").toInt();
    const int selectionStart = target_->property("selectionStart").toInt();
    const int selectionEnd = target_->property("selectionEnd").toInt();
    const QString composing = target_->property("preeditText").toString();
    preedit->reset();
    if (!composing.isEmpty()) {
        // The controller models composing text as part of the text, marked
        // by the composing range, with the caret after it.
        const int at = std::clamp(cursor, 0, static_cast<int>(value.text.size()));
        const int length = static_cast<int>(composing.size());
        value.text.insert(at, composing);
        value.composing = {at, at + length};
        value.selection = TextSelection::collapsed(at + length);
        *preedit = Preedit{at, length};
        return value;
    }
    // Qt keeps the moving end as the cursor; the other end is the base.
    const int base = cursor == selectionStart ? selectionEnd : selectionStart;
    value.selection = {base, cursor, false};
    value.composing = TextRange::empty();
    return value;
}

void ComposerTextBinding::onViewChanged()
{
    if (applying_ || !ready_ || !controller_ || !target_) {
        return;
    }
    std::optional<Preedit> preedit;
    ComposerValue value = viewValue(&preedit);
    const bool preeditMoved = preedit.has_value() != viewPreedit_.has_value() ||
                              (preedit && (preedit->position != viewPreedit_->position ||
                                           preedit->length != viewPreedit_->length));
    viewPreedit_ = preedit;
    controller_->setValue(std::move(value));  // comes back through onControllerChanged
    if (preeditMoved && highlighter_) {
        // The text control replaces the formats of the block it composes in.
        const int at = target_->property("cursorPosition").toInt();
        if (QTextDocument* doc = document()) {
            highlighter_->rehighlightBlock(doc->findBlock(at));
        }
    }
}

void ComposerTextBinding::onControllerChanged()
{
    if (!controller_ || !target_) {
        return;
    }
    const ComposerValue& wanted = controller_->value();
    std::optional<Preedit> preedit;
    if (viewValue(&preedit) == wanted) {
        // The area's own edit coming back, or nothing the area shows changed.
        viewPreedit_ = preedit;
        updateRuns();
        return;
    }
    applying_ = true;
    if (preedit && target_->hasActiveFocus()) {
        // A text set from outside ends the composition in progress.
        QGuiApplication::inputMethod()->reset();
    }
    if (target_->property("text").toString() != wanted.text) {
        target_->setProperty("text", wanted.text);
    }
    const int length = static_cast<int>(wanted.text.size());
    const TextSelection& selection = wanted.selection;
    const int base = selection.isValid() ? std::clamp(static_cast<int>(selection.baseOffset), 0, length) : length;
    const int extent = selection.isValid() ? std::clamp(static_cast<int>(selection.extentOffset), 0, length) : length;
    QMetaObject::invokeMethod(target_.data(), "select", Q_ARG(int, base), Q_ARG(int, extent));
    applying_ = false;
    viewPreedit_.reset();
    updateRuns();
}

void ComposerTextBinding::updateRuns()
{
    if (!highlighter_ || !controller_ || !target_) {
        return;
    }
    const ComposerTextSpan span = controller_->buildTextSpan(target_->property("font").value<QFont>(), 1.0, true);
    // Positions of the controller's text in the document: the area's own
    // composing text is not part of the document (the text control draws it).
    const std::optional<Preedit> preedit = viewPreedit_;
    auto toDocument = [&preedit](qsizetype offset) {
        const int at = static_cast<int>(offset);
        if (!preedit || at <= preedit->position) {
            return at;
        }
        return at >= preedit->position + preedit->length ? at - preedit->length : preedit->position;
    };
    std::vector<ComposerFormatRun> runs;
    auto add = [&runs, &toDocument](qsizetype from, qsizetype to, ComposerHighlightKind highlight, bool underline) {
        const int start = toDocument(from);
        const int end = toDocument(to);
        if (start >= end || (highlight == ComposerHighlightKind::none && !underline)) {
            return;
        }
        if (!runs.empty() && runs.back().start + runs.back().length == start && runs.back().highlight == highlight &&
            runs.back().underline == underline) {
            runs.back().length += end - start;
            return;
        }
        runs.push_back({start, end - start, highlight, underline});
    };
    // A composing range the controller holds is underlined here; the area's
    // own composing text is underlined by the input method's formats.
    const bool drawComposing = !preedit;
    if (span.isDefault) {
        if (drawComposing && !span.composing.isEmptyRange()) {
            add(span.composing.start, span.composing.end, ComposerHighlightKind::none, true);
        }
    } else {
        for (const ComposerSpanPiece& piece : span.pieces) {
            add(piece.from, piece.to, piece.highlight, drawComposing && piece.composing);
        }
    }
    // Repainting marks the document changed; that is no edit of the area's.
    const bool wasApplying = applying_;
    applying_ = true;
    highlighter_->setRuns(std::move(runs));
    applying_ = wasApplying;
}

std::vector<ComposerFormatRun> ComposerTextBinding::paintedRuns() const
{
    return highlighter_ ? highlighter_->runs() : std::vector<ComposerFormatRun>{};
}

}  // namespace corvane
