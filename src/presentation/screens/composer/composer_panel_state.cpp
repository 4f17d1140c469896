/*
 * Backs the composer panel: its labels and attachment counts, its height, its autosave indicator
 * and the commands that save, edit and import. Changes in the editor service lead to refresh(),
 * which follows the active dialog through two watched queries and renews the search highlights.
 * Height comes from items handed over in attachItems(), measured after a frame and used by the
 * resize session. Imports run as detached coroutines in layers: an outer one that tracks progress
 * and reports failure, one that attaches, and one that opens the chooser and restores focus. All
 * deferred work shares guard_, whose tokens turn false in dispose().
 */
#include "presentation/screens/composer/composer_panel_state.h"

#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_highlight_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/time_utils.h"
#include "infrastructure/media/attachment_intake.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "presentation/screens/pane/dialog_timeline_metrics.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/widgets/anchored_dropdown_menu.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtCore/QFileInfo>

#include <exception>

namespace corvane {

namespace {

// How a picker call ended, as far as the choice of message needs it; none comes only from a null
// exception pointer.
enum class PickerFailure { none, unavailable, unsupported, other };

// Rethrows the stored exception to learn its type, since an exception_ptr cannot be inspected
// directly. Nothing escapes, because the last handler takes whatever the first two do not.
PickerFailure classify(const std::exception_ptr& error)
{
    if (!error) {
        return PickerFailure::none;
    }
    try {
        std::rethrow_exception(error);
    } catch (const AttachmentPickerUnsupportedError&) {
        return PickerFailure::unsupported;
    } catch (const AttachmentPickerUnavailableError&) {
        return PickerFailure::unavailable;
    } catch (...) {
        return PickerFailure::other;
    }
}

// The picker's name for the file, else the last segment of its path.
AttachmentImportSource importSourceFor(const PickedAttachmentFile& file, const QString& sourceType)
{
    AttachmentImportSource source;
    source.fileName = file.name;
    if (source.fileName.isEmpty()) {
        // Both separators are searched and the later one wins. In C:\docs\a.pdf the last backslash
        // is at 7, so the name starts at 8 and is a.pdf; with no separator both searches give -1
        // and the whole path is the name.
        const qsizetype cut =
            std::max(file.path.lastIndexOf(QLatin1Char('/')), file.path.lastIndexOf(QLatin1Char('\\')));
        source.fileName = file.path.mid(cut + 1);
    }
    // A path takes precedence and the bytes are then left out. A file with neither still gets an
    // empty byte array rather than an unset one.
    if (!file.path.isEmpty()) {
        source.sourcePath = file.path;
    } else {
        source.bytes = file.bytes.value_or(QByteArray());
    }
    source.mimeType = file.mimeType;
    source.sourceType = sourceType;
    return source;
}

}  // namespace

// Attachments are told apart by the source type that attachPickedPhoto() writes, so the two
// strings must stay the same. A missing type, like any other value, counts as a file.
ComposerAttachmentCounts ComposerAttachmentCounts::of(const std::vector<Attachment>& attachments)
{
    ComposerAttachmentCounts counts;
    for (const Attachment& attachment : attachments) {
        if (attachment.sourceType.value_or(QString()) == QLatin1String("photo_picker")) {
            ++counts.photos;
        } else {
            ++counts.files;
        }
    }
    return counts;
}

// The stored row decides when there is one, then the fallback; with neither the label is v0.
QString composerVersionLabel(const std::optional<Dialog>& row, std::optional<qint64> fallbackVersion)
{
    const qint64 version = row ? row->currentVersionNumber : fallbackVersion.value_or(0);
    return QStringLiteral("v%1").arg(version);
}

// Without a row the text depends on whether the dialog has been persisted, which covers the time
// before the watched query first delivers.
QString composerUpdatedLabel(const std::optional<Dialog>& row, bool persisted, const Clock& clock)
{
    if (row) {
        return formatRelativeTime(row->updatedAt, clock);
    }
    return persisted ? QStringLiteral("just now") : QStringLiteral("Not saved");
}

ComposerPanelState::ComposerPanelState(Collaborators collaborators, WorkspacePaneState& pane, FrameScheduler& frames,
                                       QObject* parent)
    : QObject(parent), c_(std::move(collaborators)), pane_(&pane), frames_(&frames)
{
    TimerFactory& timers = c_.timers ? *c_.timers : TimerFactory::system();
    autosaveTimer_ = timers.createTimer(true);
    // This timer only drives the pending indicator: it clears the flag and saves nothing itself.
    connect(autosaveTimer_.get(), &AppTimer::timeout, this, [this] {
        if (autosavePending_) {
            autosavePending_ = false;
            emit autosavePendingChanged();
        }
    });
    connect(c_.editor, &ConversationEditorService::changed, this, &ComposerPanelState::refresh);
    if (c_.importActivity) {
        connect(c_.importActivity, &AttachmentImportActivity::changed, this, &ComposerPanelState::refresh);
    }
    connect(c_.quickSearch, &WorkspaceQuickSearchService::changed, this, &ComposerPanelState::refreshHighlights);
    connect(c_.highlights, &WorkspaceSearchHighlightService::changed, this, &ComposerPanelState::refreshHighlights);
    connect(&pane, &WorkspacePaneState::composerSizeChanged, this, &ComposerPanelState::sizeChanged);
    connect(&pane, &WorkspacePaneState::hoveredDropSurfaceChanged, this, &ComposerPanelState::dropHoveredChanged);
    // The connections report later changes only, so the first state is read here.
    refresh();
}

ComposerPanelState::~ComposerPanelState()
{
    dispose();
}

// May be called before the destructor, which calls it again; the guard makes the second call do
// nothing. The editor and both search services must still exist the first time, because they are
// disconnected here.
void ComposerPanelState::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    // Ended first, so that callbacks and coroutines which resume later find their token false and
    // leave this object alone.
    guard_.end();
    cancelPendingFocusReasserts();
    autosaveTimer_->stop();
    c_.editor->disconnect(this);
    if (c_.importActivity) {
        c_.importActivity->disconnect(this);
    }
    c_.quickSearch->disconnect(this);
    c_.highlights->disconnect(this);
    attachmentsWatch_.reset();
    dialogWatch_.reset();
    resizeSession_.reset();
}

QString ComposerPanelState::activeDialogId() const
{
    return c_.editor->context() ? c_.editor->context()->dialogId : QString();
}

AppToastController* ComposerPanelState::toasts() const
{
    return c_.toasts ? c_.toasts : &AppToastController::instance();
}

// The panel's own pickers are the fallback, and they get their host item in attachItems().
AttachmentPickers* ComposerPanelState::pickers()
{
    return c_.pickers ? c_.pickers : &quickPickers_;
}

// --- what the panel shows ------------------------------------------------------

void ComposerPanelState::refresh()
{
    if (!guard_.alive()) {
        return;
    }
    const QString dialogId = activeDialogId();
    watchActiveDialog(dialogId);
    const bool importing = c_.importActivity && !dialogId.isEmpty() && c_.importActivity->isLoadingForDialog(dialogId);
    if (importing != importing_) {
        importing_ = importing;
        emit importingChanged();
    }
    // The labels are worked out on each read, so there is no stored text to compare and the signal
    // goes out on every refresh.
    emit labelsChanged();
    refreshHighlights();
}

void ComposerPanelState::watchActiveDialog(const QString& dialogId)
{
    // Refreshes are frequent, so a dialog that is already watched keeps its queries; starting them
    // again would throw away the loaded row and counts. An empty id has nothing to watch and needs
    // no query to count as settled.
    if (dialogId == watchedDialogId_ && (dialogWatch_ || dialogId.isEmpty())) {
        return;
    }
    watchedDialogId_ = dialogId;
    // The old queries go before the counts are cleared, so a late result for the previous dialog
    // cannot fill them again.
    attachmentsWatch_.reset();
    dialogWatch_.reset();
    const ComposerAttachmentCounts none;
    if (counts_ != none) {
        counts_ = none;
        emit countsChanged();
    }
    if (dialogId.isEmpty()) {
        return;
    }
    if (c_.attachments) {
        attachmentsWatch_ = c_.attachments->watchAttachments(dialogId);
        connect(attachmentsWatch_.get(), &WatchedQueryBase::changed, this, [this] {
            // Counts are compared before the signal goes out, so an attachment change that leaves
            // both numbers alone does not disturb the view.
            const ComposerAttachmentCounts next = ComposerAttachmentCounts::of(attachmentsWatch_->value());
            if (next != counts_) {
                counts_ = next;
                emit countsChanged();
            }
        });
    }
    if (c_.dialogs) {
        dialogWatch_ = c_.dialogs->watchById(dialogId);
        connect(dialogWatch_.get(), &WatchedQueryBase::changed, this, &ComposerPanelState::labelsChanged);
    }
}

// Turns the matches for the selected conversation's composer entry into two parallel lists, where
// ranges[i] belongs with modified[i], plus the index of the active match. With three matches of
// which the second is active, that index is 1.
void ComposerPanelState::refreshHighlights()
{
    if (!guard_.alive()) {
        return;
    }
    ComposerTextController* text = c_.editor->composerController();
    std::vector<TextRange> ranges;
    std::vector<bool> modified;
    std::optional<int> active;
    if (const std::optional<QString> conversation = c_.editor->selectedConversationId()) {
        const QList<TextMatchHighlight> highlights =
            resolvedEntryHighlights(WorkspaceQuickSearchService::composerEntryId(*conversation), *c_.quickSearch,
                                    *c_.highlights, text->text());
        for (const TextMatchHighlight& highlight : highlights) {
            if (highlight.isActive) {
                // Taken before the push, so the current size is the index this range is about to
                // get.
                active = int(ranges.size());
            }
            ranges.push_back(highlight.range);
            modified.push_back(highlight.isModified);
        }
    }
    // Also reached without a selected conversation: the lists are then empty, and that replaces
    // highlights set earlier.
    text->setSearchHighlights(std::move(ranges), active, std::move(modified));
}

QString ComposerPanelState::hintText() const
{
    const bool reopened = c_.editor->context() && c_.editor->context()->mode == EditorMode::editExistingDialog;
    return reopened ? QStringLiteral("Refine the reopened prompt\u2026")
                    : QStringLiteral("Write the next prompt fragment\u2026");
}

QString ComposerPanelState::versionLabel() const
{
    // Until the query has delivered a value there is no row, and the label rests on the version
    // number the editing context started from.
    const std::optional<Dialog> row = dialogWatch_ && dialogWatch_->hasValue() ? dialogWatch_->value() : std::nullopt;
    const std::optional<qint64> started =
        c_.editor->context() ? c_.editor->context()->originalVersionNumber : std::nullopt;
    return composerVersionLabel(row, started);
}

QString ComposerPanelState::updatedLabel() const
{
    const std::optional<Dialog> row = dialogWatch_ && dialogWatch_->hasValue() ? dialogWatch_->value() : std::nullopt;
    const bool persisted = c_.editor->context() && c_.editor->context()->isPersisted;
    return composerUpdatedLabel(row, persisted, c_.clock ? *c_.clock : Clock::system());
}

int ComposerPanelState::tagCount() const
{
    return c_.editor->context() ? int(c_.editor->currentTagNames().size()) : 0;
}

// --- size -----------------------------------------------------------------------

bool ComposerPanelState::expanded() const
{
    return pane_->isComposerExpanded();
}

bool ComposerPanelState::minimized() const
{
    return pane_->isInputMinimized();
}

QString ComposerPanelState::expandTooltip() const
{
    return expanded() ? QStringLiteral("Collapse input") : QStringLiteral("Expand input");
}

QString ComposerPanelState::minimizeTooltip() const
{
    return minimized() ? QStringLiteral("Restore input") : QStringLiteral("Minimize input");
}

void ComposerPanelState::setAvailableHeight(double height)
{
    // A negative height counts as zero, so layouts that briefly have no room do not reach the size
    // calculations below zero.
    height = std::max(0.0, height);
    if (height != availableHeight_) {
        availableHeight_ = height;
        emit sizeChanged();
    }
}

// Gives -1 when no fixed height applies, either because the composer is expanded or because the
// pane's override yields no usable height. Otherwise the override is fitted to the measured chrome
// and the available height.
double ComposerPanelState::fixedBodyHeight() const
{
    if (expanded()) {
        return -1;
    }
    return composerEffectiveResizedBodyHeight(pane_->composerBodyHeightOverride(), chromeHeight_, availableHeight_)
        .value_or(-1);
}

bool ComposerPanelState::dropHovered() const
{
    return pane_->hoveredDropSurface() == QLatin1String("composer");
}

void ComposerPanelState::toggleExpanded()
{
    pane_->toggleComposerExpanded();
}

void ComposerPanelState::toggleMinimized()
{
    pane_->toggleInputMinimized();
}

// One tap undoes one state. An expanded composer that is not minimized collapses; in the other
// cases the tap toggles minimizing, so a composer that is both is restored first and stays
// expanded until the next tap.
void ComposerPanelState::toolbarTapped()
{
    if (expanded() && !minimized()) {
        pane_->toggleComposerExpanded();
    } else {
        pane_->toggleInputMinimized();
    }
}

// Measuring waits for a frame because the items may not have their final sizes when they are
// handed over.
void ComposerPanelState::attachItems(QQuickItem* panel, QQuickItem* body, QQuickItem* statusRow)
{
    panelItem_ = panel;
    bodyItem_ = body;
    statusRowItem_ = statusRow;
    quickPickers_.setHost(panel);
    scheduleMeasurement();
}

ComposerMeasurements ComposerPanelState::measureNow() const
{
    ComposerMeasurements measured;
    // An item that is gone, hidden or outside a window counts as zero height, so stale geometry
    // does not enter the sums.
    auto heightOf = [](const QPointer<QQuickItem>& item) {
        return item && item->isVisible() && item->window() ? item->height() : 0.0;
    };
    measured.panelHeight = heightOf(panelItem_);
    measured.bodyHeight = heightOf(bodyItem_);
    measured.statusRowHeight = heightOf(statusRowItem_);
    return measured;
}

void ComposerPanelState::scheduleMeasurement()
{
    // Several requests before the next frame share one measurement; the flag falls again just
    // before measure() runs, so that a request made from there is scheduled anew.
    if (measurementScheduled_ || !guard_.alive()) {
        return;
    }
    measurementScheduled_ = true;
    frames_->scheduleAfterFrame([this, alive = guard_.token()] {
        // The token must be tested before anything else, since the callback can outlive the object
        // that this points to.
        if (alive) {
            measurementScheduled_ = false;
            measure();
        }
    });
}

void ComposerPanelState::measure()
{
    const ComposerMeasurements measured = measureNow();
    // A panel that is not showing has no useful sizes, and the last good values are kept.
    if (measured.panelHeight <= 0) {
        return;
    }
    if (measured.statusRowHeight > 0) {
        // The last visible height is remembered, so a resize that starts while the status row is
        // hidden still has a figure for it.
        statusRowHeight_ = measured.statusRowHeight;
    }
    const double chrome = composerChromeHeight(measured);
    if (chrome > 0 && chrome != chromeHeight_) {
        chromeHeight_ = chrome;
        emit sizeChanged();
    }
}

// Takes the starting sizes once and keeps them for the whole drag, together with the pointer
// position that later moves are measured from.
void ComposerPanelState::beginResize(double globalY)
{
    resizeSession_ = ComposerResizeSession::start(measureNow(), chromeHeight_, statusRowHeight_, availableHeight_);
    resizeStartY_ = globalY;
    emit resizingChanged();
}

void ComposerPanelState::updateResize(double globalY)
{
    if (resizeSession_) {
        // The distance is the total since the drag began, not since the last move: a start at 600
        // and a pointer at 560 give -40, however many moves lie between. Rounding therefore does
        // not add up.
        pane_->applyComposerResize(resizeSession_->resultForDragDelta(globalY - resizeStartY_));
    }
}

void ComposerPanelState::endResize()
{
    if (resizeSession_) {
        resizeSession_.reset();
        emit resizingChanged();
    }
}

// --- text -----------------------------------------------------------------------

void ComposerPanelState::textEdited(const QString& text)
{
    // The signal goes out on the first edit of a burst; later edits find the flag set and only
    // start the timer again.
    if (!autosavePending_) {
        autosavePending_ = true;
        emit autosavePendingChanged();
    }
    autosaveTimer_->start(kAutosavePendingMs);
    if (const std::optional<QString> conversation = c_.editor->selectedConversationId()) {
        // Both search services hear of the edit with its full text, so that each can bring its own
        // matches into line before the highlights are next resolved.
        c_.quickSearch->trackComposerTextEdit(text, *conversation);
        c_.highlights->trackComposerTextEdit(text, *conversation);
    }
}

void ComposerPanelState::undo()
{
    c_.editor->undoComposer();
}

void ComposerPanelState::redo()
{
    c_.editor->redoComposer();
}

void ComposerPanelState::showEditMenu(QPointF scenePoint, bool hasSelection, bool canPaste)
{
    runDetached(showEditMenuTask(scenePoint, hasSelection, canPaste), QStringLiteral("composer edit menu"));
}

// Shows the menu and acts on the choice. Undo and redo go to the editor service, which keeps the
// composer's history; the other actions are emitted for the view to carry out on its text field.
QCoro::Task<> ComposerPanelState::showEditMenuTask(QPointF scenePoint, bool hasSelection, bool canPaste)
{
    if (!c_.menus) {
        co_return;
    }
    QList<AnchoredDropdownMenuEntry> entries;
    auto add = [&entries](const char* action, const char* label) {
        entries.append({.value = QString::fromLatin1(action), .label = QString::fromLatin1(label),
                        .key = QStringLiteral("composerEditMenuItem-") + QString::fromLatin1(action)});
    };
    add("undo", "Undo");
    add("redo", "Redo");
    // Cut and copy need a selection and paste needs something to paste; entries that do not apply
    // are left out instead of being disabled.
    if (hasSelection) {
        add("cut", "Cut");
        add("copy", "Copy");
    }
    if (canPaste) {
        add("paste", "Paste");
    }
    add("selectAll", "Select all");
    const LifetimeToken alive = guard_.token();
    WorkspaceMenuHost* menus = c_.menus;
    AnchoredDropdownMenuOptions options;
    options.menuKey = QStringLiteral("composerEditMenu");
    options.menuWidth = 180;
    // Arguments as locals: g++ 12 destroys temporaries of a co_await expression twice.
    QRectF anchor(scenePoint, QSizeF(1, 1));
    QString barrier = QStringLiteral("Edit");
    QVariant selected;
    const std::optional<QVariant> chosen = co_await showAnchoredDropdownMenu(
        menus, anchor, std::move(barrier), std::move(selected), std::move(entries), std::move(options));
    // The menu may stay open longer than the panel exists, so the token is read before any member
    // is used. Dismissing the menu gives no choice and ends here too.
    if (!alive || !chosen) {
        co_return;
    }
    const QString action = chosen->toString();
    if (action == QLatin1String("undo")) {
        undo();
    } else if (action == QLatin1String("redo")) {
        redo();
    } else {
        emit editActionChosen(action);
    }
}

// --- commands -----------------------------------------------------------------------

void ComposerPanelState::saveVersion()
{
    runDetached(saveVersionTask(), QStringLiteral("save version"));
}

// Saves, then returns focus to the composer once a frame has passed. A standard exception becomes
// an error toast with its own message, and focus is then left where it is.
QCoro::Task<> ComposerPanelState::saveVersionTask()
{
    const LifetimeToken alive = guard_.token();
    ConversationEditorService* editor = c_.editor;
    AppToastController* toastController = toasts();
    try {
        co_await editor->saveVersion();
    } catch (const std::exception& error) {
        if (alive) {
            toastController->show(QString::fromUtf8(error.what()), AppToastController::defaultDurationMs,
                                  AppToastTone::Error);
        }
        co_return;
    }
    if (alive) {
        pane_->focusComposerAfterFrame();
    }
}

// --- attachment import ----------------------------------------------------------------

void ComposerPanelState::pickFiles()
{
    runDetached(importPickedFiles(true), QStringLiteral("attach files"));
}

void ComposerPanelState::pickPhoto()
{
    // Timers left from an earlier photo would otherwise pull focus back to the composer while the
    // new chooser is open.
    cancelPendingFocusReasserts();
    runDetached(importPickedPhoto(true, true), QStringLiteral("attach photo"));
}

void ComposerPanelState::restoreComposerInputFocus()
{
    if (!guard_.alive() || !pane_->isAttached()) {
        return;
    }
    pane_->requestComposerFocusNow();
    frames_->scheduleAfterFrame([this, alive = guard_.token()] {
        // The first request can be lost while focus is still changing hands, so it is repeated
        // after a frame, but only if the composer did not get focus and the pane is still
        // attached.
        if (alive && pane_->isAttached() && !pane_->composerHasFocus()) {
            pane_->requestComposerFocusNow();
        }
    });
}

// Asks for focus again after a delay. The timer is owned by reassertTimers_ until it has fired, or
// until cancelPendingFocusReasserts() drops the whole list.
void ComposerPanelState::scheduleFocusReassert(qint64 delayMs)
{
    TimerFactory& timers = c_.timers ? *c_.timers : TimerFactory::system();
    std::unique_ptr<AppTimer> timer = timers.createTimer(true);
    AppTimer* raw = timer.get();
    connect(raw, &AppTimer::timeout, this, [this, raw] {
        // It leaves the list once its signal has returned.
        QMetaObject::invokeMethod(
            this,
            [this, raw] {
                // The pointer is only compared and not followed, so it does no harm if the list
                // was cleared before this call ran.
                std::erase_if(reassertTimers_, [raw](const std::unique_ptr<AppTimer>& t) { return t.get() == raw; });
            },
            Qt::QueuedConnection);
        restoreComposerInputFocus();
    });
    raw->start(delayMs);
    reassertTimers_.push_back(std::move(timer));
}

void ComposerPanelState::cancelPendingFocusReasserts()
{
    for (const std::unique_ptr<AppTimer>& timer : reassertTimers_) {
        timer->stop();
    }
    reassertTimers_.clear();
}

// Counts the running timers instead of the list's size, because one that has fired stays in the
// list until its queued removal.
int ComposerPanelState::pendingFocusReassertCount() const
{
    return int(std::count_if(reassertTimers_.begin(), reassertTimers_.end(),
                             [](const std::unique_ptr<AppTimer>& timer) { return timer->isActive(); }));
}

// Opens the chooser and gives focus back however it ends: with files, with none or with an
// exception. The exception is held until focus has been dealt with and then thrown on to the
// caller.
QCoro::Task<std::vector<PickedAttachmentFile>> ComposerPanelState::pickFilesWithFocus(bool restoreFocus)
{
    const LifetimeToken alive = guard_.token();
    AttachmentPickers* layer = pickers();
    std::vector<PickedAttachmentFile> files;
    std::exception_ptr failure;
    try {
        files = co_await layer->pickFiles();
    } catch (...) {
        failure = std::current_exception();
    }
    if (restoreFocus && alive) {
        restoreComposerInputFocus();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return files;
}

QCoro::Task<std::optional<PickedAttachmentFile>> ComposerPanelState::pickPhotoWithFocus(bool restoreFocus,
                                                                                       bool delayedReasserts)
{
    const LifetimeToken alive = guard_.token();
    AttachmentPickers* layer = pickers();
    std::optional<PickedAttachmentFile> photo;
    std::exception_ptr failure;
    try {
        photo = co_await layer->pickPhoto();
    } catch (...) {
        failure = std::current_exception();
    }
    if (restoreFocus && alive) {
        restoreComposerInputFocus();
        if (delayedReasserts) {
            // Each delay gets a timer of its own, all started now, so the delays count from this
            // moment and not from one another.
            for (const qint64 delay : kPhotoFocusReassertDelaysMs) {
                scheduleFocusReassert(delay);
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return photo;
}

// Chooses files and attaches them to the editor's current task. Exceptions from the chooser or the
// editor pass through to importPickedFiles(), which turns them into a message.
QCoro::Task<> ComposerPanelState::attachPickedFiles(QString dialogId, bool restoreFocus)
{
    const LifetimeToken alive = guard_.token();
    ConversationEditorService* editor = c_.editor;
    AppToastController* toastController = toasts();
    const std::vector<PickedAttachmentFile> files = co_await pickFilesWithFocus(restoreFocus);
    // An empty list means nothing was chosen, which ends the import without a message.
    if (!alive || files.empty()) {
        co_return;
    }
    // The task may have gone while the chooser was open.
    if (!editor->context()) {
        toastController->show(kFilesWithoutTask, AppToastController::defaultDurationMs, AppToastTone::Error);
        co_return;
    }
    Q_UNUSED(dialogId);
    // Awaited before the files are attached, so that the dialog they belong to is there first. The
    // panel can go away during this wait as well, hence the second look at the token.
    co_await editor->ensureActiveDialogExistsForAttachmentImport();
    if (!alive) {
        co_return;
    }
    std::vector<AttachmentImportSource> sources;
    for (const PickedAttachmentFile& file : files) {
        sources.push_back(importSourceFor(file, QStringLiteral("file_picker")));
    }
    co_await editor->attachSources(std::move(sources));
}

QCoro::Task<> ComposerPanelState::attachPickedPhoto(QString dialogId, bool restoreFocus, bool delayedReasserts)
{
    const LifetimeToken alive = guard_.token();
    ConversationEditorService* editor = c_.editor;
    AppToastController* toastController = toasts();
    const std::optional<PickedAttachmentFile> photo = co_await pickPhotoWithFocus(restoreFocus, delayedReasserts);
    if (!alive || !photo) {
        co_return;
    }
    if (!editor->context()) {
        toastController->show(kPhotoWithoutTask, AppToastController::defaultDurationMs, AppToastTone::Error);
        co_return;
    }
    Q_UNUSED(dialogId);
    co_await editor->ensureActiveDialogExistsForAttachmentImport();
    if (!alive) {
        co_return;
    }
    // A photo travels as a list of one, so it takes the same path into the editor as picked files.
    std::vector<AttachmentImportSource> sources{importSourceFor(*photo, QStringLiteral("photo_picker"))};
    co_await editor->attachSources(std::move(sources));
}

QCoro::Task<> ComposerPanelState::attachDroppedPaths(QString dialogId, QStringList paths)
{
    const LifetimeToken alive = guard_.token();
    ConversationEditorService* editor = c_.editor;
    // Without an active dialog there is none to ensure, and the paths go straight to the editor.
    if (!dialogId.isEmpty()) {
        co_await editor->ensureActiveDialogExistsForAttachmentImport();
        if (!alive) {
            co_return;
        }
    }
    co_await editor->attachPaths(std::move(paths));
}

// The outermost step of a file import. It runs the attaching under the activity tracker when there
// is one, which is what importing_ reflects, and turns a failure into a single toast.
QCoro::Task<> ComposerPanelState::importPickedFiles(bool restoreFocus)
{
    const LifetimeToken alive = guard_.token();
    AttachmentImportActivity* activity = c_.importActivity;
    AppToastController* toastController = toasts();
    const QString dialogId = activeDialogId();
    std::exception_ptr failure;
    try {
        if (activity) {
            // Tracked as one item, because the number of files is unknown until the chooser
            // closes; dropped paths are tracked by their real count.
            co_await activity->track<void>(dialogId, 1, attachPickedFiles(dialogId, restoreFocus));
        } else {
            co_await attachPickedFiles(dialogId, restoreFocus);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Success needs no message here, and a failure after the panel has gone is not shown.
    if (!failure || !alive) {
        co_return;
    }
    // An unsupported picker and an unavailable one each have their own text. Any other exception,
    // including one from the attaching step, reads as files that were not attached.
    const PickerFailure kind = classify(failure);
    const QString message = kind == PickerFailure::unsupported   ? kFilePickerUnsupported
                            : kind == PickerFailure::unavailable ? kFilePickerFailed
                                                                 : kFilesNotAttached;
    toastController->show(message, AppToastController::defaultDurationMs, AppToastTone::Error);
}

// Follows importPickedFiles() with the photo picker and its own messages, and passes the wish for
// delayed focus requests down to pickPhotoWithFocus().
QCoro::Task<> ComposerPanelState::importPickedPhoto(bool restoreFocus, bool delayedReasserts)
{
    const LifetimeToken alive = guard_.token();
    AttachmentImportActivity* activity = c_.importActivity;
    AppToastController* toastController = toasts();
    const QString dialogId = activeDialogId();
    std::exception_ptr failure;
    try {
        if (activity) {
            co_await activity->track<void>(dialogId, 1, attachPickedPhoto(dialogId, restoreFocus, delayedReasserts));
        } else {
            co_await attachPickedPhoto(dialogId, restoreFocus, delayedReasserts);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !alive) {
        co_return;
    }
    const PickerFailure kind = classify(failure);
    const QString message = kind == PickerFailure::unsupported   ? kPhotoPickerUnsupported
                            : kind == PickerFailure::unavailable ? kPhotoPickerFailed
                                                                 : kPhotoNotAttached;
    toastController->show(message, AppToastController::defaultDurationMs, AppToastTone::Error);
}

QCoro::Task<> ComposerPanelState::importDroppedPaths(QStringList paths)
{
    // Empty entries are removed before counting, so a drop of one empty path and /tmp/a.png is
    // tracked as one item, and a drop of empty paths alone does nothing.
    paths.removeAll(QString());
    if (paths.isEmpty()) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    AttachmentImportActivity* activity = c_.importActivity;
    AppToastController* toastController = toasts();
    const QString dialogId = activeDialogId();
    const int count = int(paths.size());
    // No picker is involved in a drop, so a flag is enough: whatever the exception, the message is
    // the same.
    bool failed = false;
    try {
        if (activity) {
            co_await activity->track<void>(dialogId, count, attachDroppedPaths(dialogId, paths));
        } else {
            co_await attachDroppedPaths(dialogId, paths);
        }
    } catch (...) {
        failed = true;
    }
    if (failed && alive) {
        toastController->show(kDropNotAttached, AppToastController::defaultDurationMs, AppToastTone::Error);
    }
}

}  // namespace corvane
