#include "presentation/screens/workspace/workspace_preferences.h"

#include "application/services/conversation_editor_service.h"
#include "infrastructure/preferences/preferences_store.h"

namespace corvane {

namespace {

QString key(const char* text)
{
    return QString::fromLatin1(text);
}

}  // namespace

const QStringList& WorkspacePreferences::promptTargetNames()
{
    static const QStringList names{QStringLiteral("codexCli"),      QStringLiteral("codexWeb"),
                                   QStringLiteral("chatGptWeb"),    QStringLiteral("claudeCodeCli"),
                                   QStringLiteral("claudeCodeWeb"), QStringLiteral("claudeWeb")};
    return names;
}

std::optional<TaskNotesPlacement> WorkspacePreferences::taskNotesPlacementFromPreference(
    const std::optional<QString>& text)
{
    for (const TaskNotesPlacement value : {TaskNotesPlacement::first, TaskNotesPlacement::last}) {
        if (text == nameOf(value)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<DesktopLeftPaneWidth> WorkspacePreferences::desktopLeftPaneWidthFromPreference(
    const std::optional<QString>& text)
{
    for (const DesktopLeftPaneWidth value :
         {DesktopLeftPaneWidth::normal, DesktopLeftPaneWidth::wide, DesktopLeftPaneWidth::wider}) {
        if (text == nameOf(value)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<QString> WorkspacePreferences::promptTargetFromPreference(const std::optional<QString>& text)
{
    if (text && promptTargetNames().contains(*text)) {
        return text;
    }
    return std::nullopt;
}

QString WorkspacePreferences::nameOf(TaskNotesPlacement placement)
{
    return placement == TaskNotesPlacement::first ? QStringLiteral("first") : QStringLiteral("last");
}

QString WorkspacePreferences::nameOf(DesktopLeftPaneWidth width)
{
    switch (width) {
    case DesktopLeftPaneWidth::normal:
        return QStringLiteral("normal");
    case DesktopLeftPaneWidth::wide:
        return QStringLiteral("wide");
    case DesktopLeftPaneWidth::wider:
        return QStringLiteral("wider");
    }
    return QStringLiteral("normal");
}

int WorkspacePreferences::sidebarWidthFor(DesktopLeftPaneWidth width)
{
    switch (width) {
    case DesktopLeftPaneWidth::normal:
        return 286;
    case DesktopLeftPaneWidth::wide:
        return 336;
    case DesktopLeftPaneWidth::wider:
        return 384;
    }
    return 286;
}

WorkspacePreferences::WorkspacePreferences(PreferencesStore& preferences, ConversationEditorService& editor,
                                           QObject* parent)
    : QObject(parent), preferences_(preferences), editor_(editor)
{
}

void WorkspacePreferences::restore()
{
    const auto flag = [this](const char* name, bool fallback) {
        return preferences_.getBool(key(name)).value_or(fallback);
    };
    showConversationDescriptions_ = flag(showConversationDescriptionsKey, false);
    showFullPromptByDefault_ = flag(showFullPromptKey, false);
    rememberComposerSize_ = flag(rememberComposerSizeKey, false);
    bumpAutosaveActivity_ = flag(bumpAutosaveActivityKey, false);
    setExecutingOnCopyWhenOpen_ = flag(setExecutingOnCopyWhenOpenKey, false);
    pinSidebarHeader_ = flag(pinSidebarHeaderKey, true);
    statusSeparatorVisibility_ = flag(statusSeparatorVisibilityKey, true);
    prioritySeparatorVisibility_ = flag(prioritySeparatorVisibilityKey, true);
    taskNotesPlacement_ = taskNotesPlacementFromPreference(preferences_.getString(key(taskNotesPlacementKey)))
                              .value_or(TaskNotesPlacement::last);
    desktopLeftPaneWidth_ = desktopLeftPaneWidthFromPreference(preferences_.getString(key(desktopLeftPaneWidthKey)))
                                .value_or(DesktopLeftPaneWidth::normal);
    if (const std::optional<QString> target = promptTargetFromPreference(preferences_.getString(key(lastPromptTargetKey)))) {
        promptTarget_ = *target;
    }
    emit changed();
    editor_.setBumpAutosaveActivity(bumpAutosaveActivity_);
}

void WorkspacePreferences::setBool(bool& field, bool value, const char* name)
{
    field = value;
    emit changed();
    reportUnsaved(preferences_.setBool(key(name), value));
}

void WorkspacePreferences::setText(const char* name, const QString& value)
{
    emit changed();
    reportUnsaved(preferences_.setString(key(name), value));
}

void WorkspacePreferences::reportUnsaved(QFuture<bool> written)
{
    // The store has logged why; the person hears that the change will not last.
    whenUnsaved(std::move(written), this, [this] { emit saveFailed(PreferencesStore::unsavedSettingMessage()); });
}

void WorkspacePreferences::setShowConversationDescriptions(bool value)
{
    setBool(showConversationDescriptions_, value, showConversationDescriptionsKey);
}

void WorkspacePreferences::setShowFullPromptByDefault(bool value)
{
    setBool(showFullPromptByDefault_, value, showFullPromptKey);
}

void WorkspacePreferences::setRememberComposerSize(bool value)
{
    setBool(rememberComposerSize_, value, rememberComposerSizeKey);
}

void WorkspacePreferences::setBumpAutosaveActivity(bool value)
{
    bumpAutosaveActivity_ = value;
    emit changed();
    editor_.setBumpAutosaveActivity(value);
    reportUnsaved(preferences_.setBool(key(bumpAutosaveActivityKey), value));
}

void WorkspacePreferences::setSetExecutingOnCopyWhenOpen(bool value)
{
    setBool(setExecutingOnCopyWhenOpen_, value, setExecutingOnCopyWhenOpenKey);
}

void WorkspacePreferences::setPinSidebarHeader(bool value)
{
    setBool(pinSidebarHeader_, value, pinSidebarHeaderKey);
}

void WorkspacePreferences::setStatusSeparatorVisibility(bool value)
{
    setBool(statusSeparatorVisibility_, value, statusSeparatorVisibilityKey);
}

void WorkspacePreferences::setPrioritySeparatorVisibility(bool value)
{
    setBool(prioritySeparatorVisibility_, value, prioritySeparatorVisibilityKey);
}

void WorkspacePreferences::setTaskNotesPlacement(TaskNotesPlacement value)
{
    taskNotesPlacement_ = value;
    setText(taskNotesPlacementKey, nameOf(value));
}

void WorkspacePreferences::setDesktopLeftPaneWidth(DesktopLeftPaneWidth value)
{
    desktopLeftPaneWidth_ = value;
    setText(desktopLeftPaneWidthKey, nameOf(value));
}

void WorkspacePreferences::setTaskNotesPlacementName(const QString& name)
{
    if (const auto value = taskNotesPlacementFromPreference(name)) {
        setTaskNotesPlacement(*value);
    }
}

void WorkspacePreferences::setDesktopLeftPaneWidthName(const QString& name)
{
    if (const auto value = desktopLeftPaneWidthFromPreference(name)) {
        setDesktopLeftPaneWidth(*value);
    }
}

void WorkspacePreferences::setPromptTarget(const QString& name)
{
    if (!promptTargetNames().contains(name)) {
        return;
    }
    promptTarget_ = name;
    setText(lastPromptTargetKey, name);
}

}  // namespace corvane
