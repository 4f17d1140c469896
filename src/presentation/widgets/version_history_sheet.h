// The saved versions of one prompt, newest first, in a sheet from the
// bottom of the window. It follows the versions as they change while open;
// a manually saved version's text can be copied.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "presentation/widgets/keyed_rows.h"
#include "presentation/widgets/workspace_dialog_host.h"

#include <memory>
#include <vector>

namespace corvane {

// One entry of the sheet, as shown.
struct VersionHistoryRow {
    QString key;           // the version number as text
    QString versionLabel;  // "v" + number
    QString reasonText;    // the reason with "_" as spaces
    bool canCopy = false;  // a manual save
    QString createdText;   // formatTimestamp of the creation time
    QString content;
    bool operator==(const VersionHistoryRow&) const = default;
};

VersionHistoryRow versionHistoryRow(const DialogVersion& version);

class VersionHistoryListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the version history sheet")

public:
    enum Role { KeyRole = Qt::UserRole + 1, VersionLabelRole, ReasonTextRole, CanCopyRole, CreatedTextRole, ContentRole };

    explicit VersionHistoryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setVersions(const std::vector<DialogVersion>& versions);
    const VersionHistoryRow* rowAt(int row) const;

private:
    std::vector<VersionHistoryRow> rows_;
};

class VersionHistorySheetRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showVersionHistorySheet")
    Q_PROPERTY(corvane::VersionHistoryListModel* versions READ versions CONSTANT)
    // Nothing has arrived yet, or the prompt has no versions.
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    static inline const QString kDialogKey = QStringLiteral("versionHistorySheet");
    static inline const QString kEmptyText = QStringLiteral("No saved versions yet.");
    static inline const QString kCopiedText = QStringLiteral("Version text copied.");
    static inline const QString kCopyTooltip = QStringLiteral("Copy version text");

    VersionHistorySheetRequest(std::unique_ptr<WatchedQuery<std::vector<DialogVersion>>> watch,
                               AppToastController* toasts);
    ~VersionHistorySheetRequest() override;

    VersionHistoryListModel* versions() const { return model_.get(); }
    bool empty() const { return model_->rowCount() == 0; }
    QString emptyText() const { return kEmptyText; }

    // Puts the row's text on the clipboard as plain text and says so.
    Q_INVOKABLE void copyVersionText(int row);

signals:
    void emptyChanged();

private:
    std::unique_ptr<VersionHistoryListModel> model_;
    std::unique_ptr<WatchedQuery<std::vector<DialogVersion>>> watch_;
    AppToastController* toasts_;
};

// Completes when the sheet closes.
QCoro::Task<> showVersionHistorySheet(WorkspaceDialogHost* host,
                                      std::unique_ptr<WatchedQuery<std::vector<DialogVersion>>> watch);

}  // namespace corvane
