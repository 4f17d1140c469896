// The workspace's own display and behaviour settings: eight switches and
// three choices, read once when the screen starts and written one by one
// when the user changes them. The drawer offers all but the copy target,
// which the pane offers.
//
// How the workspace screen uses it: it owns one WorkspacePreferences, calls
// restore() once when it starts (this also tells the editor whether the
// first autosave after a selection bumps the task's activity), hands the
// object to the sidebar, pane and drawer views, and shows saveFailed() as a
// toast. The drawer's two separator switches pass the negation of the
// switch ("Disable status separator" on = visibility false).
//
// Every setter changes the property (and notifies) before it writes, so the
// views follow at once even when the write fails; a preference never
// changed stays absent from the store.
#pragma once

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvane {

class ConversationEditorService;
class PreferencesStore;

enum class TaskNotesPlacement { first, last };
enum class DesktopLeftPaneWidth { normal, wide, wider };

class WorkspacePreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool showConversationDescriptions READ showConversationDescriptions WRITE setShowConversationDescriptions NOTIFY changed)
    Q_PROPERTY(bool showFullPromptByDefault READ showFullPromptByDefault WRITE setShowFullPromptByDefault NOTIFY changed)
    Q_PROPERTY(bool rememberComposerSize READ rememberComposerSize WRITE setRememberComposerSize NOTIFY changed)
    Q_PROPERTY(bool bumpAutosaveActivity READ bumpAutosaveActivity WRITE setBumpAutosaveActivity NOTIFY changed)
    Q_PROPERTY(bool setExecutingOnCopyWhenOpen READ setExecutingOnCopyWhenOpen WRITE setSetExecutingOnCopyWhenOpen NOTIFY changed)
    Q_PROPERTY(bool pinSidebarHeader READ pinSidebarHeader WRITE setPinSidebarHeader NOTIFY changed)
    Q_PROPERTY(bool statusSeparatorVisibility READ statusSeparatorVisibility WRITE setStatusSeparatorVisibility NOTIFY changed)
    Q_PROPERTY(bool prioritySeparatorVisibility READ prioritySeparatorVisibility WRITE setPrioritySeparatorVisibility NOTIFY changed)
    // "first" or "last": the task-notes card before or after the prompts.
    Q_PROPERTY(QString taskNotesPlacement READ taskNotesPlacementName WRITE setTaskNotesPlacementName NOTIFY changed)
    // "normal", "wide" or "wider", and the sidebar width it gives.
    Q_PROPERTY(QString desktopLeftPaneWidth READ desktopLeftPaneWidthName WRITE setDesktopLeftPaneWidthName NOTIFY changed)
    Q_PROPERTY(int desktopLeftPaneWidthPixels READ desktopLeftPaneWidthPixels NOTIFY changed)
    // One of promptTargetNames(): the agent the pane's copy button copies for.
    Q_PROPERTY(QString promptTarget READ promptTarget WRITE setPromptTarget NOTIFY changed)

public:
    static constexpr const char* showConversationDescriptionsKey = "workspace.showConversationDescriptions";
    static constexpr const char* showFullPromptKey = "workspace.showFullPrompt";
    static constexpr const char* rememberComposerSizeKey = "workspace.rememberComposerSize";
    static constexpr const char* bumpAutosaveActivityKey = "workspace.bumpAutosaveActivity";
    static constexpr const char* setExecutingOnCopyWhenOpenKey = "workspace.setExecutingOnCopyWhenOpen";
    static constexpr const char* pinSidebarHeaderKey = "workspace.pinSidebarHeader";
    static constexpr const char* statusSeparatorVisibilityKey = "workspace.statusSeparatorVisibility";
    static constexpr const char* prioritySeparatorVisibilityKey = "workspace.prioritySeparatorVisibility";
    static constexpr const char* taskNotesPlacementKey = "workspace.taskNotesPlacement";
    static constexpr const char* desktopLeftPaneWidthKey = "workspace.desktopLeftPaneWidth";
    static constexpr const char* lastPromptTargetKey = "workspace.lastPromptTarget";

    // The six copy targets by their stored names; "codexCli" first.
    static const QStringList& promptTargetNames();

    // Exact names only, case included; anything else gives none.
    static std::optional<TaskNotesPlacement> taskNotesPlacementFromPreference(const std::optional<QString>& text);
    static std::optional<DesktopLeftPaneWidth> desktopLeftPaneWidthFromPreference(const std::optional<QString>& text);
    static std::optional<QString> promptTargetFromPreference(const std::optional<QString>& text);
    static QString nameOf(TaskNotesPlacement placement);
    static QString nameOf(DesktopLeftPaneWidth width);
    // 286, 336 or 384 logical pixels.
    static int sidebarWidthFor(DesktopLeftPaneWidth width);

    // Both must outlive this object.
    WorkspacePreferences(PreferencesStore& preferences, ConversationEditorService& editor, QObject* parent = nullptr);

    // Reads all eleven once and applies them in one change (unrecognised
    // texts give the defaults; the copy target keeps its current value),
    // then tells the editor about the autosave bump.
    void restore();

    bool showConversationDescriptions() const { return showConversationDescriptions_; }
    bool showFullPromptByDefault() const { return showFullPromptByDefault_; }
    bool rememberComposerSize() const { return rememberComposerSize_; }
    bool bumpAutosaveActivity() const { return bumpAutosaveActivity_; }
    bool setExecutingOnCopyWhenOpen() const { return setExecutingOnCopyWhenOpen_; }
    bool pinSidebarHeader() const { return pinSidebarHeader_; }
    bool statusSeparatorVisibility() const { return statusSeparatorVisibility_; }
    bool prioritySeparatorVisibility() const { return prioritySeparatorVisibility_; }
    TaskNotesPlacement taskNotesPlacement() const { return taskNotesPlacement_; }
    DesktopLeftPaneWidth desktopLeftPaneWidth() const { return desktopLeftPaneWidth_; }
    QString taskNotesPlacementName() const { return nameOf(taskNotesPlacement_); }
    QString desktopLeftPaneWidthName() const { return nameOf(desktopLeftPaneWidth_); }
    int desktopLeftPaneWidthPixels() const { return sidebarWidthFor(desktopLeftPaneWidth_); }
    const QString& promptTarget() const { return promptTarget_; }

    Q_INVOKABLE void setShowConversationDescriptions(bool value);
    Q_INVOKABLE void setShowFullPromptByDefault(bool value);
    Q_INVOKABLE void setRememberComposerSize(bool value);
    // Reaches the editor before the key is written.
    Q_INVOKABLE void setBumpAutosaveActivity(bool value);
    Q_INVOKABLE void setSetExecutingOnCopyWhenOpen(bool value);
    Q_INVOKABLE void setPinSidebarHeader(bool value);
    Q_INVOKABLE void setStatusSeparatorVisibility(bool value);
    Q_INVOKABLE void setPrioritySeparatorVisibility(bool value);
    void setTaskNotesPlacement(TaskNotesPlacement value);
    void setDesktopLeftPaneWidth(DesktopLeftPaneWidth value);
    // An unknown name is refused: nothing changes, nothing is written.
    Q_INVOKABLE void setTaskNotesPlacementName(const QString& name);
    Q_INVOKABLE void setDesktopLeftPaneWidthName(const QString& name);
    Q_INVOKABLE void setPromptTarget(const QString& name);

signals:
    void changed();
    // A setting changed on screen but could not be saved; message for a toast.
    void saveFailed(const QString& message);

private:
    void setBool(bool& field, bool value, const char* key);
    void setText(const char* key, const QString& value);
    void reportUnsaved(QFuture<bool> written);

    PreferencesStore& preferences_;
    ConversationEditorService& editor_;
    bool showConversationDescriptions_ = false;
    bool showFullPromptByDefault_ = false;
    bool rememberComposerSize_ = false;
    bool bumpAutosaveActivity_ = false;
    bool setExecutingOnCopyWhenOpen_ = false;
    bool pinSidebarHeader_ = true;
    bool statusSeparatorVisibility_ = true;
    bool prioritySeparatorVisibility_ = true;
    TaskNotesPlacement taskNotesPlacement_ = TaskNotesPlacement::last;
    DesktopLeftPaneWidth desktopLeftPaneWidth_ = DesktopLeftPaneWidth::normal;
    QString promptTarget_ = QStringLiteral("codexCli");
};

}  // namespace corvane
