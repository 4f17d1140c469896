/*
 * Keeps a QML text area and a ComposerTextController on the same text, selection and composition,
 * in both directions. A change in the area goes through onViewChanged into the controller, whose
 * changed signal returns through onControllerChanged; that writes to the area only when the two
 * differ, which ends the loop. While the binding itself alters the area, applying_ stops the
 * resulting signals from being taken for edits. Wiring waits for a completed component, a
 * controller and a target, and the area's changes and keys count only after sync(). Each pass ends
 * by turning the controller's spans into highlight runs for the area's document.
 */
#include "presentation/screens/composer/composer_text_binding.h"

#include "presentation/screens/composer/composer_text_editing.h"
#include "presentation/shortcuts/workspace_shortcut_router.h"
#include "presentation/widgets/match_highlight.h"

#include <QtCore/QCoreApplication>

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
        format = highlightFormat(QColor::fromRgba(composerHighlightColor(run.highlight)));
    }
    if (run.underline) {
        format.setFontUnderline(true);
    }
    return format;
}

}  // namespace

// The runs must be in text order and must not overlap, because highlightBlock finds its first run
// by binary search. Equal runs return early, so a mere caret move does not repaint the whole
// document.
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
        // Formats are set relative to the block, so a run that crosses its edges is cut to fit: in
        // a block spanning 10 to 20, a run from 5 to 14 formats 4 characters from position 0.
        const int from = std::max(it->start, blockStart);
        const int to = std::min(it->start + it->length, blockEnd);
        if (from < to) {
            setFormat(from - blockStart, to - from, formatOf(*it));
        }
    }
}

// Does nothing when another binding is the current one, so an old binding that goes away late does
// not disconnect its successor.
void ComposerTextEditorViewController::detach(ComposerTextBinding* binding)
{
    if (binding_ == binding) {
        binding_ = nullptr;
    }
}

void ComposerTextEditorViewController::revealRange(const TextRange& range)
{
    if (binding_) {
        binding_->revealOffset(range.start);
    }
}

ComposerTextBinding::ComposerTextBinding(QObject* parent) : QObject(parent) {}

ComposerTextBinding::~ComposerTextBinding()
{
    // The view controller holds a pointer to this binding, so it has to let go before the binding
    // is destroyed.
    if (viewController_) {
        viewController_->detach(this);
    }
    unbind();
}

void ComposerTextBinding::setViewController(ComposerTextEditorViewController* controller)
{
    if (viewController_ == controller) {
        return;
    }
    if (viewController_) {
        viewController_->detach(this);
    }
    viewController_ = controller;
    if (viewController_) {
        viewController_->attach(this);
    }
    emit viewControllerChanged();
}

void ComposerTextBinding::revealOffset(qsizetype offset)
{
    if (!target_) {
        return;
    }
    const int length = static_cast<int>(target_->property("length").toInt());
    // The caller's offset may lie outside the area's current text, so it is brought into 0..length
    // before the area is asked for a rectangle. The area is reached by property and method name,
    // as it is held as a plain QQuickItem.
    const int at = std::clamp(static_cast<int>(offset), 0, length);
    QRectF box;
    QMetaObject::invokeMethod(target_.data(), "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, at));
    emit revealRequested(box);
}

bool ComposerTextBinding::eventFilter(QObject* watched, QEvent* event)
{
    // The End key that moveToLineEnd sends passes through this filter too; passingOn_ lets it
    // reach the area instead of being handled here again.
    if (watched == target_ && event->type() == QEvent::KeyPress && !passingOn_) {
        if (handleKey(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool ComposerTextBinding::handleKey(const QKeyEvent& event)
{
    // Returning false leaves the key to the area, which is also what happens to every key before
    // sync().
    if (!controller_ || !target_ || !ready_) {
        return false;
    }
    // Exactly these modifiers; the keypad flag says nothing about the chord.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    const bool none = mods == Qt::NoModifier;
    const bool shift = mods == Qt::ShiftModifier;
    const bool control = mods == Qt::ControlModifier;
    const bool controlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    const bool meta = mods == Qt::MetaModifier;
    const bool metaShift = mods == (Qt::MetaModifier | Qt::ShiftModifier);
    // Taken even when indenting changes nothing, so Tab does not fall through to the area.
    if (key == Qt::Key_Tab && none) {
        applyCommand(composerIndent(controller_->value()));
        return true;
    }
    // Shift+Tab arrives as Backtab, with or without Shift.
    if (key == Qt::Key_Backtab && (none || shift)) {
        applyCommand(composerOutdent(controller_->value()));
        return true;
    }
    // Only a request goes out, because rebind turns off the document's own undo stack. The key is
    // consumed whether or not there is anything to undo.
    if (key == Qt::Key_Z && (control || meta)) {
        emit undoRequested();
        return true;
    }
    if ((key == Qt::Key_Z && (controlShift || metaShift)) || (key == Qt::Key_Y && control)) {
        emit redoRequested();
        return true;
    }
    if (key == Qt::Key_End && (none || shift)) {
        return moveToLineEnd(shift, false);
    }
    // Super+Right is the line-end chord (the Command chord elsewhere);
    // Control+Right stays the area's word move, as in every Linux text field.
    if (key == Qt::Key_Right && (meta || metaShift)) {
        return moveToLineEnd(metaShift, true);
    }
    return false;
}

// Clears the composing range so that the result counts as finished text. If the area was still
// composing, the value then differs from the area's, and onControllerChanged resets the input
// method when the area has focus.
void ComposerTextBinding::applyCommand(const ComposerValue& next)
{
    if (next == controller_->value()) {
        return;
    }
    ComposerValue value = next;
    value.composing = TextRange::empty();
    controller_->setValue(std::move(value));
}

bool ComposerTextBinding::moveToLineEnd(bool extend, bool fallBackToEnd)
{
    const ComposerValue& value = controller_->value();
    if (value.selection.start() < 0) {
        return false;
    }
    // A line end found by the helper is final, even if the selection is already there. Otherwise
    // End returns false and the area handles the original key, while Super+Right has to send an
    // End key of its own, with Shift when extending.
    if (const std::optional<TextSelection> next = composerTrailingBlankLineAwareLineEnd(value, !extend)) {
        if (!(*next == value.selection)) {
            controller_->setSelection(*next);
        }
        return true;
    }
    if (!fallBackToEnd) {
        return false;  // the area's own End
    }
    // The area's own line-end move, for the chord that asks for it here.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, extend ? Qt::ShiftModifier : Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the flag covers exactly this one event.
    passingOn_ = true;
    QCoreApplication::sendEvent(target_.data(), &end);
    passingOn_ = false;
    return true;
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
    // The filter comes off here because unbind, called from rebind, sees only the new target.
    if (target_) {
        target_->removeEventFilter(this);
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
    // QML may set the controller and the target in either order; rebind does nothing until this
    // flag is set, so the first wiring happens once with the initial properties in place.
    complete_ = true;
    rebind();
    applyShortcutRouter();
}

// Opens the way from the area to the controller. The controller's value is applied at once, so the
// area starts from it rather than pushing its own initial state back.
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
    // With a null router the attached object is looked up but not created, so clearing the router
    // reaches an existing object and otherwise does nothing.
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

// Can be called repeatedly and with nothing bound. The connections go first, so that whatever
// removing the highlighter changes in the document does not come back through onViewChanged. The
// highlighter is deleted here because its parent is the document, which can outlive this binding.
void ComposerTextBinding::unbind()
{
    for (const QMetaObject::Connection& connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    if (target_) {
        target_->removeEventFilter(this);
    }
    delete highlighter_.data();
    viewPreedit_.reset();
}

// Tears down the old wiring before checking for missing parts, so clearing the controller or the
// target leaves nothing connected.
void ComposerTextBinding::rebind()
{
    unbind();
    if (!complete_ || !controller_ || !target_) {
        return;
    }
    QTextDocument* doc = document();
    // A target without a text document still synchronises text and selection; it just gets no
    // highlights.
    if (doc) {
        highlighter_ = new ComposerSpanHighlighter(doc);
        // Undo and redo are the editor's, per prompt.
        doc->setUndoRedoEnabled(false);
    }
    target_->installEventFilter(this);
    QQuickItem* item = target_.data();
    // The signals are named as strings because the item's static type does not declare them. They
    // share one slot, which reads the area's whole state, so it does not matter which of them
    // fires first.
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
    // The tab stop follows the measured width of a space in the area's font, so it has to be
    // recomputed when the font changes.
    const qreal distance = ComposerTextController::tabWidth * ComposerTabMetrics::resolve(font, 1.0).spaceWidth;
    target_->setProperty("tabStopDistance", distance);
}

// Needs a target; the callers check for one. The preedit result is reset first, so it holds a
// value only while the area is composing.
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
        // With "abcd", the cursor at 2 and "xy" being composed, the value becomes "abxycd" with
        // composing range 2 to 4, the caret at 4 and a preedit of position 2, length 2.
        value.text.insert(at, composing);
        value.composing = {at, at + length};
        value.selection = TextSelection::collapsed(at + length);
        *preedit = Preedit{at, length};
        return value;
    }
    // Qt keeps the moving end as the cursor; the other end is the base.
    const int base = cursor == selectionStart ? selectionEnd : selectionStart;
    // With 3 to 8 selected and the cursor at 3, the base is 8, a backward selection; with the
    // cursor at 8 the base is 3. Without a selection both ends equal the cursor.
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
    // Compared before setValue, after which the controller would already hold the new text.
    // Composing text is part of the value, so typing in an input method counts as an edit too.
    const bool edited = value.text != controller_->text();
    const QString text = value.text;
    controller_->setValue(std::move(value));  // comes back through onControllerChanged
    if (edited) {
        emit textEdited(text);
    }
    // setRuns skips equal runs, so a composition that moved without changing them would not be
    // repainted; its block is therefore highlighted again explicitly.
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
    // Setting the text and the selection fires the area's signals in between; without the flag, a
    // half-applied state such as new text with an old caret would be written back to the
    // controller.
    applying_ = true;
    if (preedit && target_->hasActiveFocus()) {
        // A text set from outside ends the composition in progress.
        QGuiApplication::inputMethod()->reset();
    }
    // Left alone when equal, so a change of selection does not reset the text. It comes before the
    // selection, whose offsets are valid only for the new text.
    if (target_->property("text").toString() != wanted.text) {
        target_->setProperty("text", wanted.text);
    }
    const int length = static_cast<int>(wanted.text.size());
    const TextSelection& selection = wanted.selection;
    const int base = selection.isValid() ? std::clamp(static_cast<int>(selection.baseOffset), 0, length) : length;
    const int extent = selection.isValid() ? std::clamp(static_cast<int>(selection.extentOffset), 0, length) : length;
    // An invalid selection puts the caret at the end, and offsets past the end are cut to it.
    // Passing the base first leaves the cursor at the extent, which is how viewValue reads the
    // direction back.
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
    // For a preedit at 4 of length 3, offset 2 stays 2, offsets 5 and 7 become 4, and 10 becomes
    // 7. A piece wholly inside the composing text thus shrinks to nothing and is dropped by add.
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
        // Joins touching runs that look the same: 0 to 3 and 3 to 5 become one run of length 5.
        // Pieces on either side of composing text can meet this way once it is taken out.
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
    // A default span is handled without its pieces; only a composing range held by the controller
    // needs drawing.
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
    // The previous value is restored afterwards rather than false, so a caller that is already
    // applying stays guarded.
    applying_ = true;
    highlighter_->setRuns(std::move(runs));
    applying_ = wasApplying;
}

}  // namespace corvane
