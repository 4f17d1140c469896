#include "presentation/widgets/conversation_context_menu.h"

#include "core/conversation_priority.h"
#include "core/dialog_status.h"
#include "presentation/widgets/menu_placement.h"

namespace corvane {

namespace {

ConversationMenuRow actionRow(const QString& key, const QString& label, ConversationAction::Value action)
{
    ConversationMenuRow row;
    row.key = QStringLiteral("conversationContextMenuItem-") + key;
    row.label = label;
    row.action = action;
    return row;
}

ConversationMenuRow submenuRow(const QString& key, const QString& label, ConversationSubmenu::Value submenu)
{
    ConversationMenuRow row;
    row.key = QStringLiteral("conversationContextMenuItem-") + key;
    row.label = label;
    row.submenu = submenu;
    return row;
}

}  // namespace

QVariantMap ConversationMenuSelection::toVariant() const
{
    return {{QStringLiteral("action"), int(action)}, {QStringLiteral("argument"), argument}};
}

std::optional<ConversationMenuSelection> ConversationMenuSelection::fromVariant(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    bool ok = false;
    const int action = map.value(QStringLiteral("action")).toInt(&ok);
    if (!ok || action < ConversationAction::Pin || action > ConversationAction::Delete) {
        return std::nullopt;
    }
    return ConversationMenuSelection{ConversationAction::Value(action), map.value(QStringLiteral("argument"))};
}

ConversationContextMenuRequest::ConversationContextMenuRequest(QPointF pointer, ConversationViewModel model,
                                                               std::vector<ConversationMenuProject> projects,
                                                               Options options, TimerFactory& timers)
    : WorkspaceMenuRequest(ConversationMenu, QStringLiteral("conversationContextMenu"), QString()),
      pointer_(pointer),
      model_(std::move(model)),
      projects_(std::move(projects)),
      options_(options),
      openSubmenu_(options.initialSubmenu),
      closeTimer_(timers.createTimer(true))
{
    connect(closeTimer_.get(), &AppTimer::timeout, this, [this] {
        if (!isFinished() && openSubmenu_ != ConversationSubmenu::None) {
            openSubmenu_ = ConversationSubmenu::None;
            emit openSubmenuChanged();
        }
    });
    mainRows_.push_back(actionRow(QStringLiteral("pin"), model_.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                                  ConversationAction::Pin));
    if (model_.promptCount >= 1) {
        mainRows_.push_back(submenuRow(QStringLiteral("markAllPrompts"), QStringLiteral("Set all prompts to"),
                                       ConversationSubmenu::MarkAllPrompts));
    }
    mainRows_.push_back(
        submenuRow(QStringLiteral("taskStatus"), QStringLiteral("Change status"), ConversationSubmenu::TaskStatus));
    mainRows_.push_back(submenuRow(QStringLiteral("priority"), QStringLiteral("Priority"), ConversationSubmenu::Priority));
    mainRows_.push_back(actionRow(QStringLiteral("taskNotes"), QStringLiteral("Task notes"), ConversationAction::TaskNotes));
    mainRows_.push_back(actionRow(QStringLiteral("rename"), QStringLiteral("Rename"), ConversationAction::Rename));
    mainRows_.push_back(
        submenuRow(QStringLiteral("project"), QStringLiteral("Move to project"), ConversationSubmenu::Project));
    mainRows_.push_back(actionRow(QStringLiteral("delete"), QStringLiteral("Delete"), ConversationAction::Delete));
    // A submenu the task does not offer (all prompts of a task without any) stays closed.
    if (rowIndexOfSubmenu(openSubmenu_) < 0) {
        openSubmenu_ = ConversationSubmenu::None;
    }
}

ConversationContextMenuRequest::~ConversationContextMenuRequest() = default;

std::vector<ConversationMenuRow> ConversationContextMenuRequest::submenuRows() const
{
    std::vector<ConversationMenuRow> rows;
    const QString prefix = QStringLiteral("conversationContextSubmenuItem-");
    switch (openSubmenu_) {
    case ConversationSubmenu::MarkAllPrompts:
    case ConversationSubmenu::TaskStatus:
        for (const QString& code : DialogStatus::canonicalOrder()) {
            ConversationMenuRow row;
            row.key = prefix + code;
            row.label = code;
            row.checked = code == model_.status;
            row.status = code;
            row.value = code;
            row.action = openSubmenu_ == ConversationSubmenu::MarkAllPrompts ? ConversationAction::MarkAllPrompts
                                                                              : ConversationAction::ChangeStatus;
            rows.push_back(row);
        }
        break;
    case ConversationSubmenu::Priority:
        for (int priority = ConversationPriority::minimum; priority <= ConversationPriority::maximum; ++priority) {
            ConversationMenuRow row;
            row.key = prefix + QString::number(priority);
            row.label = QString::number(priority);
            row.checked = priority == model_.priority;
            row.labelColor = QColor::fromRgba(ConversationPriority::accentColorHex(priority));
            row.value = priority;
            row.action = ConversationAction::Priority;
            rows.push_back(row);
        }
        break;
    case ConversationSubmenu::Project:
        for (const ConversationMenuProject& project : projects_) {
            ConversationMenuRow row;
            row.key = prefix + project.id;
            row.label = project.name;
            row.checked = project.id == model_.projectId;
            row.value = project.id;
            row.action = ConversationAction::MoveToProject;
            rows.push_back(row);
        }
        break;
    default:
        break;
    }
    return rows;
}

QVariantList ConversationContextMenuRequest::mainRowsVariant() const
{
    QVariantList list;
    for (const ConversationMenuRow& row : mainRows_) {
        list.append(QVariant::fromValue(row));
    }
    return list;
}

QVariantList ConversationContextMenuRequest::submenuRowsVariant() const
{
    QVariantList list;
    for (const ConversationMenuRow& row : submenuRows()) {
        list.append(QVariant::fromValue(row));
    }
    return list;
}

QRectF ConversationContextMenuRequest::cardRect(double windowWidth, double windowHeight) const
{
    return conversationMainMenuRect(QSizeF(windowWidth, windowHeight), pointer_, int(mainRows_.size()));
}

QRectF ConversationContextMenuRequest::submenuRect(double windowWidth, double windowHeight) const
{
    const int anchor = rowIndexOfSubmenu(openSubmenu_);
    if (anchor < 0) {
        return {};
    }
    const int rows = openSubmenu_ == ConversationSubmenu::Project ? int(projects_.size()) : 5;
    const QSizeF window(windowWidth, windowHeight);
    return conversationSubmenuRect(window, cardRect(windowWidth, windowHeight), anchor, rows);
}

int ConversationContextMenuRequest::rowIndexOfSubmenu(int submenu) const
{
    if (submenu == ConversationSubmenu::None) {
        return -1;
    }
    for (size_t i = 0; i < mainRows_.size(); ++i) {
        if (mainRows_[i].submenu == submenu) {
            return int(i);
        }
    }
    return -1;
}

void ConversationContextMenuRequest::showSubmenu(int submenu)
{
    closeTimer_->stop();
    if (isFinished() || rowIndexOfSubmenu(submenu) < 0 || submenu == openSubmenu_) {
        return;
    }
    openSubmenu_ = submenu;
    emit openSubmenuChanged();
}

void ConversationContextMenuRequest::scheduleSubmenuClose()
{
    closeTimer_->stop();
    closeTimer_->start(kSubmenuCloseDelayMs);
}

void ConversationContextMenuRequest::enterMainRow(int index)
{
    if (index >= 0 && index < int(mainRows_.size()) && mainRows_[index].submenu != ConversationSubmenu::None) {
        showSubmenu(mainRows_[index].submenu);
    }
}

void ConversationContextMenuRequest::leaveMainRow(int index)
{
    if (index >= 0 && index < int(mainRows_.size()) && mainRows_[index].submenu != ConversationSubmenu::None) {
        scheduleSubmenuClose();
    }
}

void ConversationContextMenuRequest::enterSubmenuCard()
{
    if (openSubmenu_ != ConversationSubmenu::None) {
        showSubmenu(openSubmenu_);
    }
}

void ConversationContextMenuRequest::leaveSubmenuCard()
{
    scheduleSubmenuClose();
}

void ConversationContextMenuRequest::activateMainRow(int index)
{
    if (index < 0 || index >= int(mainRows_.size())) {
        return;
    }
    const ConversationMenuRow& row = mainRows_[index];
    if (row.submenu != ConversationSubmenu::None) {
        showSubmenu(row.submenu);
        return;
    }
    choose(ConversationMenuSelection{ConversationAction::Value(row.action), {}}.toVariant());
}

void ConversationContextMenuRequest::activateSubmenuRow(int index)
{
    const std::vector<ConversationMenuRow> rows = submenuRows();
    if (index < 0 || index >= int(rows.size())) {
        return;
    }
    choose(ConversationMenuSelection{ConversationAction::Value(rows[index].action), rows[index].value}.toVariant());
}

bool ConversationContextMenuRequest::handleSubmenuKey(int key)
{
    if (openSubmenu_ != ConversationSubmenu::Priority || key < Qt::Key_1 || key > Qt::Key_5) {
        return false;
    }
    choose(ConversationMenuSelection{ConversationAction::Priority, int(key - Qt::Key_0)}.toVariant());
    return true;
}

}  // namespace corvane
