// What the timeline's cards need beyond their values: live attachment rows
// and thumbnails, opening, downloading and removing attachments, removing
// tags, status changes and deletes, and copying a prompt (or the composer's
// text) for a coding agent with the toasts that report it. One per pane.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "infrastructure/clipboard/prompt_target.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/storage/app_storage_layout.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QRectF>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

class AppThemeState;
class AppToastController;
class AttachmentImportActivity;
class AttachmentOpenService;
class AttachmentRepository;
class ConversationEditorService;
class AttachmentStripRows;
class PromptClipboardService;
class StatusColorVisuals;
struct PromptClipboardCopyResult;
struct SavedDialogSnapshot;
class WorkspaceDialogHost;
class WorkspaceMenuHost;
class WorkspacePreferences;
class WorkspaceQuickSearchService;
class WorkspaceSearchHighlightService;

// The rows of the copy-target menu: the three offered targets in order.
struct PromptTargetMenuRow {
    PromptTarget target = PromptTarget::codexCli;
    QString label;  // "to Codex CLI", "to Claude CLI", "others"
    bool checked = false;
};
QList<PromptTargetMenuRow> promptTargetMenuRows(PromptTarget current);
// "Codex CLI", "Claude CLI", "others", else the target's label.
QString promptTargetCopyLabel(PromptTarget target);
// The one toast that reports a copy.
struct PromptCopyToast {
    QString message;
    int tone = 0;  // AppToastTone: 0 info, 1 success, 2 error
};
PromptCopyToast promptCopyToast(PromptTarget target, const PromptClipboardCopyResult& result);

class DialogCardServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the pane state")
    Q_MOC_INCLUDE("presentation/screens/pane/attachment_strip_rows.h")
    Q_MOC_INCLUDE("presentation/status_colors/status_color_visuals.h")
    Q_PROPERTY(QString promptTarget READ promptTargetName NOTIFY promptTargetChanged)
    Q_PROPERTY(corvane::StatusColorVisuals* statusColors READ statusColors CONSTANT)
    // Bumped whenever attachment imports start or end.
    Q_PROPERTY(int importRevision READ importRevision NOTIFY importRevisionChanged)

public:
    // Opens the copy-target menu at an anchor (scene coordinates) and gives
    // the chosen target, or none when dismissed.
    using TargetMenu = std::function<QCoro::Task<std::optional<PromptTarget>>(QRectF anchor, PromptTarget current)>;

    struct Collaborators {
        AppDatabase* database = nullptr;
        ConversationEditorService* editor = nullptr;
        DialogRepository* dialogs = nullptr;
        AttachmentRepository* attachments = nullptr;
        PromptClipboardService* clipboard = nullptr;
        AttachmentOpenService* opener = nullptr;
        AttachmentImportActivity* importActivity = nullptr;
        WorkspacePreferences* preferences = nullptr;
        AppToastController* toasts = nullptr;
        WorkspaceQuickSearchService* quickSearch = nullptr;
        WorkspaceSearchHighlightService* highlights = nullptr;
        StatusColorVisuals* statusColors = nullptr;
        // Asks the user to confirm (title, message); true to go on.
        std::function<QCoro::Task<bool>(QString title, QString message)> confirm{};
        // None when the library's folder is not known.
        std::optional<AppStorageLayout> storageLayout{};
        // Where downloads go; none: the user's Downloads folder.
        std::optional<QString> downloadsDirectory{};
        // The workspace's menu and dialog layers: the copy-target menu and the
        // delete confirmation open there unless targetMenu / confirm are given.
        WorkspaceMenuHost* menus = nullptr;
        WorkspaceDialogHost* dialogLayer = nullptr;
        // Without one (and without menus), the menu is asked for through targetMenuRequested.
        TargetMenu targetMenu{};
        // Whether the composer's input has the focus, and the anchors of the
        // keyboard menu (scene rectangles; none when not on screen).
        std::function<bool()> composerHasFocus{};
        std::function<std::optional<QRectF>()> composerTargetAnchor{};
        std::function<std::optional<QRectF>()> headerAnchor{};
    };

    explicit DialogCardServices(Collaborators collaborators, QObject* parent = nullptr);
    ~DialogCardServices() override;

    PromptTarget promptTarget() const;
    QString promptTargetName() const;
    AttachmentImportActivity* importActivity() const { return c_.importActivity; }
    StatusColorVisuals* statusColors() const { return c_.statusColors; }
    int importRevision() const { return importRevision_; }
    const std::optional<AppStorageLayout>& storageLayout() const { return c_.storageLayout; }

    // Live attachment rows of one prompt, kept while a card shows it.
    Q_INVOKABLE corvane::AttachmentStripRows* attachmentRows(const QString& dialogId);
    Q_INVOKABLE bool isImportingAttachments(const QString& dialogId) const;

    // Highlights of an entry as {start, end, active, modified} maps.
    Q_INVOKABLE QVariantList entryHighlights(const QString& entryId, const QString& text) const;

    // Card commands; failures become toasts.
    // `card` is the card's dialogCardValue: the copy takes the item it shows.
    Q_INVOKABLE void copyDialog(const QVariant& card);
    Q_INVOKABLE void openCardTargetMenu(const QVariant& card, const QRectF& sceneAnchor);
    Q_INVOKABLE void cycleStatus(const QString& dialogId, const QString& status);
    // Asks "Delete prompt?" first.
    Q_INVOKABLE void requestDelete(const QString& dialogId);
    Q_INVOKABLE void removeTag(const QString& dialogId, const QString& tagName);
    Q_INVOKABLE void openAttachment(const QString& attachmentId);
    Q_INVOKABLE void downloadAttachment(const QString& attachmentId);
    Q_INVOKABLE void removeAttachment(const QString& attachmentId);

    // Keyboard copies: the composer when its input has the focus, else the
    // active prompt's stored text.
    Q_INVOKABLE void copyPrimary();
    Q_INVOKABLE void openCopyTargetMenu();
    // The composer's split button.
    Q_INVOKABLE void copyComposer();
    Q_INVOKABLE void copyComposerToTarget(const QString& targetName);
    Q_INVOKABLE void openComposerTargetMenu(const QRectF& sceneAnchor);

    // Answer to targetMenuRequested: a target name, or empty when dismissed.
    Q_INVOKABLE void answerTargetMenu(const QString& targetName);
    Q_INVOKABLE QVariantList targetMenuRows() const;

    // Cards register their items so the keyboard menu can anchor to them.
    Q_INVOKABLE void registerCard(const QString& dialogId, QQuickItem* item);
    Q_INVOKABLE void unregisterCard(const QString& dialogId, QQuickItem* item);
    std::optional<QRectF> cardAnchor(const QString& dialogId) const;
    QQuickItem* cardItem(const QString& dialogId) const { return cards_.value(dialogId); }

    // The coroutines behind the commands, public for tests to await.
    QCoro::Task<> copyDialogItem(DialogListItem item, std::optional<PromptTarget> targetOverride, bool resetCopyCycle);
    QCoro::Task<> copyComposerWithTarget(PromptTarget target, bool resetCopyCycle);
    QCoro::Task<> copyPrimaryTask();
    QCoro::Task<> openCopyTargetMenuTask();
    QCoro::Task<> openCardTargetMenuTask(DialogListItem item, QRectF anchor);
    QCoro::Task<> removeAttachmentTask(QString attachmentId);
    QCoro::Task<> openAttachmentTask(QString attachmentId);
    QCoro::Task<> downloadAttachmentTask(QString attachmentId);
    QCoro::Task<std::optional<PromptTarget>> showTargetMenu(QRectF anchor);
    QCoro::Task<> deleteDialogTask(QString dialogId);
    QCoro::Task<> cycleStatusTask(QString dialogId, QString status);
    QCoro::Task<> removeTagTask(QString dialogId, QString tagName);

    void dispose();

signals:
    void promptTargetChanged();
    void importRevisionChanged();
    // Shown by a menu view when no target menu was given.
    void targetMenuRequested(const QRectF& sceneAnchor, const QVariantList& rows);

private:
    QCoro::Task<> copySnapshot(SavedDialogSnapshot snapshot, std::function<QCoro::Task<>()> afterCopy,
                               bool resetCopyCycle, PromptTarget target);
    QCoro::Task<std::optional<DialogListItem>> activeDialogItem();
    std::optional<Attachment> knownAttachment(const QString& attachmentId) const;
    void reportTarget(PromptTarget target);
    void toast(const QString& message, int tone, qint64 durationMs = 5000);

    Collaborators c_;
    QHash<QString, QPointer<AttachmentStripRows>> rows_;
    QHash<QString, QPointer<QQuickItem>> cards_;
    std::shared_ptr<QPromise<std::optional<PromptTarget>>> pendingMenu_;
    int importRevision_ = 0;
    LifetimeGuard guard_;
};

}  // namespace corvane
