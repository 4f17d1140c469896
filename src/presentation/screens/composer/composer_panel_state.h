// The composer panel's state: the "Saved" badge's pending flag, the labels
// and counts of its status row, its size (kept by the pane) with the drag
// that resizes it, the measurements taken after each frame, and the
// attachment imports its buttons, the pane's keys and file drops start
// (counted per prompt, focus given back to the composer after a chooser).
#pragma once

#include "core/utils/clock.h"
#include "core/utils/frame_scheduler.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/pickers/attachment_pickers.h"
#include "presentation/screens/composer/composer_resize_session.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPointF>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class AppToastController;
class AttachmentImportActivity;
class AttachmentRepository;
class ConversationEditorService;
class DialogRepository;
class WorkspaceMenuHost;
class WorkspacePaneState;
class WorkspaceQuickSearchService;
class WorkspaceSearchHighlightService;

// The active prompt's attachments: photos (source type "photo_picker") and
// everything else.
struct ComposerAttachmentCounts {
    int files = 0;
    int photos = 0;
    static ComposerAttachmentCounts of(const std::vector<Attachment>& attachments);
    bool operator==(const ComposerAttachmentCounts&) const = default;
};

// "v" and the row's current version, else the version editing started at, else 0.
QString composerVersionLabel(const std::optional<Dialog>& row, std::optional<qint64> fallbackVersion);
// The row's update time as a relative time; without a row "just now" once
// the prompt is stored, else "Not saved".
QString composerUpdatedLabel(const std::optional<Dialog>& row, bool persisted, const Clock& clock);

class ComposerPanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the pane state")
    Q_PROPERTY(bool autosavePending READ autosavePending NOTIFY autosavePendingChanged)
    Q_PROPERTY(QColor savedColor READ savedColor CONSTANT)
    Q_PROPERTY(QString hintText READ hintText NOTIFY labelsChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY labelsChanged)
    Q_PROPERTY(QString updatedLabel READ updatedLabel NOTIFY labelsChanged)
    Q_PROPERTY(int tagCount READ tagCount NOTIFY labelsChanged)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY countsChanged)
    Q_PROPERTY(int photoCount READ photoCount NOTIFY countsChanged)
    // Attachment imports run for the active prompt (the spinner).
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY sizeChanged)
    Q_PROPERTY(bool minimized READ minimized NOTIFY sizeChanged)
    Q_PROPERTY(QString expandTooltip READ expandTooltip NOTIFY sizeChanged)
    Q_PROPERTY(QString minimizeTooltip READ minimizeTooltip NOTIFY sizeChanged)
    // The height the pane's body offers; the view reports it.
    Q_PROPERTY(double availableHeight READ availableHeight WRITE setAvailableHeight NOTIFY sizeChanged)
    Q_PROPERTY(double defaultBodyHeight READ defaultBodyHeight NOTIFY sizeChanged)
    // The body's height set by resizing, or -1 when it follows its content.
    Q_PROPERTY(double fixedBodyHeight READ fixedBodyHeight NOTIFY sizeChanged)
    Q_PROPERTY(bool dropHovered READ dropHovered NOTIFY dropHoveredChanged)
    Q_PROPERTY(bool resizing READ resizing NOTIFY resizingChanged)

public:
    static constexpr qint64 kAutosavePendingMs = 400;
    static inline const QList<qint64> kPhotoFocusReassertDelaysMs = {160, 320, 640};
    static inline const QString kFilePickerFailed = QStringLiteral("Could not open the system file picker.");
    static inline const QString kFilePickerUnsupported =
        QStringLiteral("Could not open the system file picker on this platform.");
    static inline const QString kFilesNotAttached = QStringLiteral("Could not attach the selected files.");
    static inline const QString kPhotoPickerFailed = QStringLiteral("Could not open the system photo picker.");
    static inline const QString kPhotoPickerUnsupported =
        QStringLiteral("Could not open the system photo picker on this platform.");
    static inline const QString kPhotoNotAttached = QStringLiteral("Could not attach the selected photo.");
    static inline const QString kDropNotAttached = QStringLiteral("Could not attach the dropped files.");
    static inline const QString kFilesWithoutTask = QStringLiteral("Open a task to attach the selected files to.");
    static inline const QString kPhotoWithoutTask = QStringLiteral("Open a task to attach the selected photo to.");

    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        DialogRepository* dialogs = nullptr;
        AttachmentRepository* attachments = nullptr;  // no counts without it
        AttachmentImportActivity* importActivity = nullptr;
        WorkspaceQuickSearchService* quickSearch = nullptr;
        WorkspaceSearchHighlightService* highlights = nullptr;
        AppToastController* toasts = nullptr;  // the process-wide one when null
        TimerFactory* timers = nullptr;        // system timers when null
        const Clock* clock = nullptr;          // the system clock when null
        AttachmentPickers* pickers = nullptr;  // the Qt Quick choosers over the panel's window when null
        WorkspaceMenuHost* menus = nullptr;    // the text's edit menu opens here
    };

    ComposerPanelState(Collaborators collaborators, WorkspacePaneState& pane, FrameScheduler& frames,
                       QObject* parent = nullptr);
    ~ComposerPanelState() override;

    bool autosavePending() const { return autosavePending_; }
    QColor savedColor() const { return QColor::fromRgba(0xFF2855C5); }
    QString hintText() const;
    QString versionLabel() const;
    QString updatedLabel() const;
    int tagCount() const;
    int fileCount() const { return counts_.files; }
    int photoCount() const { return counts_.photos; }
    bool importing() const { return importing_; }
    bool expanded() const;
    bool minimized() const;
    QString expandTooltip() const;
    QString minimizeTooltip() const;
    double availableHeight() const { return availableHeight_; }
    void setAvailableHeight(double height);
    double defaultBodyHeight() const { return composerDefaultBodyHeight(availableHeight_); }
    double fixedBodyHeight() const;
    bool dropHovered() const;
    bool resizing() const { return resizeSession_.has_value(); }
    double storedChromeHeight() const { return chromeHeight_; }
    double storedStatusRowHeight() const { return statusRowHeight_; }
    int pendingFocusReassertCount() const;

    // The view hands over the boxes it measures (and whose window the
    // choosers open over), and asks for a measurement after each frame.
    Q_INVOKABLE void attachItems(QQuickItem* panel, QQuickItem* body, QQuickItem* statusRow);
    Q_INVOKABLE void scheduleMeasurement();

    // The text field's own edits (not indent, undo or text set from outside).
    Q_INVOKABLE void textEdited(const QString& text);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

    Q_INVOKABLE void toggleExpanded();
    Q_INVOKABLE void toggleMinimized();
    // A tap on the toolbar outside its buttons.
    Q_INVOKABLE void toolbarTapped();
    Q_INVOKABLE void beginResize(double globalY);
    Q_INVOKABLE void updateResize(double globalY);
    Q_INVOKABLE void endResize();

    Q_INVOKABLE void saveVersion();
    Q_INVOKABLE void pickFiles();
    Q_INVOKABLE void pickPhoto();
    // The text's right-click menu; the chosen action comes back through editActionChosen.
    Q_INVOKABLE void showEditMenu(QPointF scenePoint, bool hasSelection, bool canPaste);

    // The import operations: picked files, a picked photo (with re-asserts
    // of the focus at 160, 320 and 640 ms), dropped paths.
    QCoro::Task<> importPickedFiles(bool restoreFocus);
    QCoro::Task<> importPickedPhoto(bool restoreFocus, bool delayedReasserts);
    QCoro::Task<> importDroppedPaths(QStringList paths);
    QCoro::Task<> saveVersionTask();
    QCoro::Task<> showEditMenuTask(QPointF scenePoint, bool hasSelection, bool canPaste);

    void cancelPendingFocusReasserts();
    // Focus the composer now and, when it did not take it, once more after the frame.
    void restoreComposerInputFocus();
    void dispose();

signals:
    void autosavePendingChanged();
    void labelsChanged();
    void countsChanged();
    void importingChanged();
    void sizeChanged();
    void dropHoveredChanged();
    void resizingChanged();
    // "undo", "redo", "cut", "copy", "paste", "selectAll".
    void editActionChosen(const QString& action);

private:
    void refresh();
    void refreshHighlights();
    void watchActiveDialog(const QString& dialogId);
    void measure();
    ComposerMeasurements measureNow() const;
    void scheduleFocusReassert(qint64 delayMs);
    QCoro::Task<std::vector<PickedAttachmentFile>> pickFilesWithFocus(bool restoreFocus);
    QCoro::Task<std::optional<PickedAttachmentFile>> pickPhotoWithFocus(bool restoreFocus, bool delayedReasserts);
    QCoro::Task<> attachPickedFiles(QString dialogId, bool restoreFocus);
    QCoro::Task<> attachPickedPhoto(QString dialogId, bool restoreFocus, bool delayedReasserts);
    QCoro::Task<> attachDroppedPaths(QString dialogId, QStringList paths);
    AttachmentPickers* pickers();
    AppToastController* toasts() const;
    QString activeDialogId() const;

    Collaborators c_;
    WorkspacePaneState* pane_;
    FrameScheduler* frames_;
    LifetimeGuard guard_;
    QuickAttachmentPickers quickPickers_;
    std::unique_ptr<AppTimer> autosaveTimer_;
    bool autosavePending_ = false;
    std::vector<std::unique_ptr<AppTimer>> reassertTimers_;

    QString watchedDialogId_;
    std::unique_ptr<WatchedQuery<std::vector<Attachment>>> attachmentsWatch_;
    std::unique_ptr<WatchedQuery<std::optional<Dialog>>> dialogWatch_;
    ComposerAttachmentCounts counts_;
    bool importing_ = false;

    double availableHeight_ = 0;
    QPointer<QQuickItem> panelItem_;
    QPointer<QQuickItem> bodyItem_;
    QPointer<QQuickItem> statusRowItem_;
    double statusRowHeight_ = 0;
    double chromeHeight_ = 0;
    bool measurementScheduled_ = false;
    std::optional<ComposerResizeSession> resizeSession_;
    double resizeStartY_ = 0;
};

}  // namespace corvane
