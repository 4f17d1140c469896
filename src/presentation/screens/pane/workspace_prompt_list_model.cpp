/*
 * Feeds a QML list with the dialogs of one conversation. Choosing a conversation starts a
 * repository watch, and each change it signals goes through apply(), which updates the keyed rows
 * that data() reads. With no conversation there is no watch and the list is empty.
 */
#include "presentation/screens/pane/workspace_prompt_list_model.h"

#include "core/dialog_status.h"

#include <algorithm>

namespace corvane {

WorkspacePromptListModel::WorkspacePromptListModel(DialogRepository& repository, QObject* parent)
    : KeyedListModel(parent), repository_(repository)
{
}

WorkspacePromptListModel::~WorkspacePromptListModel() = default;

int WorkspacePromptListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant WorkspacePromptListModel::data(const QModelIndex& index, int role) const
{
    // A valid index has a row of zero or more, so only the upper end needs a check; an index past
    // it gives an empty value.
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    const DialogListItem& row = rows_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.dialog.id;
    case TextRole:
        // The draft when it has text, else the latest saved version.
        return row.dialog.draftText.isEmpty() ? row.latestSavedText : row.dialog.draftText;
    case StatusRole:
        return row.dialog.status;
    case StatusLabelRole:
        return DialogStatus::displayLabel(row.dialog.status);
    case TagsRole:
        return row.tagNames;
    case AttachmentCountRole:
        return row.attachmentCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkspacePromptListModel::roleNames() const
{
    return {{IdRole, "dialogId"}, {TextRole, "text"}, {StatusRole, "status"}, {StatusLabelRole, "statusLabel"},
            {TagsRole, "tags"},   {AttachmentCountRole, "attachmentCount"}};
}

void WorkspacePromptListModel::setConversation(std::optional<QString> conversationId)
{
    if (conversationId_ == conversationId) {
        return;
    }
    conversationId_ = std::move(conversationId);
    // Dropping the old watch also drops its connection, so the lambda below can't deliver rows of
    // the previous conversation.
    watch_.reset();
    if (!conversationId_) {
        apply({});
        return;
    }
    watch_ = repository_.watchDialogsForConversation(*conversationId_);
    // Rows are filled only from this signal; until it fires the list keeps what it held.
    connect(watch_.get(), &WatchedQueryBase::changed, this, [this] { apply(watch_->value()); });
}

void WorkspacePromptListModel::apply(std::vector<DialogListItem> next)
{
    // Taken before the update, which works on rows_ itself; replacing three rows with three others
    // emits no countChanged.
    const int before = int(rows_.size());
    applyKeyedRows(*this, rows_, std::move(next), [](const DialogListItem& item) { return item.dialog.id; });
    if (before != int(rows_.size())) {
        emit countChanged();
    }
}

}  // namespace corvane
