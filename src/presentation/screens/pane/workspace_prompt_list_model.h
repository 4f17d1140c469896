// The prompts of the open task, in their order, as the pane lists them.
#pragma once

#include "infrastructure/repositories/dialog_repository.h"
#include "presentation/widgets/keyed_rows.h"

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class WorkspacePromptListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, StatusRole, StatusLabelRole, TagsRole, AttachmentCountRole };

    explicit WorkspacePromptListModel(DialogRepository& repository, QObject* parent = nullptr);
    ~WorkspacePromptListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Follows the prompts of one task; none empties the list.
    void setConversation(std::optional<QString> conversationId);
    const std::vector<DialogListItem>& rows() const { return rows_; }

signals:
    void countChanged();

private:
    void apply(std::vector<DialogListItem> next);

    DialogRepository& repository_;
    std::optional<QString> conversationId_;
    std::unique_ptr<WatchedQuery<std::vector<DialogListItem>>> watch_;
    std::vector<DialogListItem> rows_;
};

}  // namespace corvane
