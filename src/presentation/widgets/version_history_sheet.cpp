/*
 * Turns stored versions into display rows, holds them in a list model and wraps that model in a
 * request the dialog host can show. Data flows one way: the watched query signals a change, the
 * request hands its value to the model, and the model rebuilds its rows and merges them by key.
 * The request owns both the query and the model, so updates last as long as the request does.
 * showVersionHistorySheet puts the pieces together and waits for the sheet to close.
 */
#include "presentation/widgets/version_history_sheet.h"

#include "core/utils/time_utils.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace corvane {

VersionHistoryRow versionHistoryRow(const DialogVersion& version)
{
    // Work on a copy: "MANUAL_SAVE_VERSION" is shown as "MANUAL SAVE VERSION", while canCopy below
    // must test the untouched reason, as the spaced text would never match.
    QString reason = version.reason;
    reason.replace(QLatin1Char('_'), QLatin1Char(' '));
    return VersionHistoryRow{
        .key = QString::number(version.versionNumber),
        .versionLabel = QStringLiteral("v") + QString::number(version.versionNumber),
        .reasonText = reason,
        .canCopy = version.reason.toUpper() == QLatin1String("MANUAL_SAVE_VERSION"),
        .createdText = formatTimestamp(version.createdAt),
        .content = version.content,
    };
}

VersionHistoryListModel::VersionHistoryListModel(QObject* parent) : KeyedListModel(parent) {}

int VersionHistoryListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, which means one of its rows, has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant VersionHistoryListModel::data(const QModelIndex& index, int role) const
{
    const VersionHistoryRow* row = rowAt(index.row());
    // An invalid index has row -1, for which rowAt gives null, so the lookup above is harmless
    // before this test.
    if (!index.isValid() || !row) {
        return {};
    }
    switch (role) {
    case KeyRole:
        return row->key;
    case VersionLabelRole:
        return row->versionLabel;
    case ReasonTextRole:
        return row->reasonText;
    case CanCopyRole:
        return row->canCopy;
    case CreatedTextRole:
        return row->createdText;
    case ContentRole:
        return row->content;
    default:
        return {};
    }
}

QHash<int, QByteArray> VersionHistoryListModel::roleNames() const
{
    return {{KeyRole, "key"},         {VersionLabelRole, "versionLabel"}, {ReasonTextRole, "reasonText"},
            {CanCopyRole, "canCopy"}, {CreatedTextRole, "createdText"},   {ContentRole, "content"}};
}

void VersionHistoryListModel::setVersions(const std::vector<DialogVersion>& versions)
{
    std::vector<VersionHistoryRow> next;
    next.reserve(versions.size());
    for (const DialogVersion& version : versions) {
        next.push_back(versionHistoryRow(version));
    }
    // Rows are matched by version number, not by position.
    applyKeyedRows(*this, rows_, std::move(next), [](const VersionHistoryRow& row) { return row.key; });
}

const VersionHistoryRow* VersionHistoryListModel::rowAt(int row) const
{
    // The pointer leads into rows_, so don't keep it across a setVersions call.
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

VersionHistorySheetRequest::VersionHistorySheetRequest(std::unique_ptr<WatchedQuery<std::vector<DialogVersion>>> watch,
                                                       AppToastController* toasts)
    : WorkspaceDialogRequest(VersionHistory, kDialogKey, QString(), QString(), {}),
      model_(std::make_unique<VersionHistoryListModel>()),
      watch_(std::move(watch)),
      toasts_(toasts)
{
    const auto apply = [this] {
        // Taken before the update so that the signal fires only on a flip: 0 to 2 rows emits, 2 to
        // 3 does not.
        const bool wasEmpty = empty();
        model_->setVersions(watch_->value());
        if (wasEmpty != empty()) {
            emit emptyChanged();
        }
    };
    if (watch_) {
        connect(watch_.get(), &WatchedQueryBase::changed, this, apply);
        // A value that arrived before the connection was made has no signal left to deliver it, so
        // it is applied here.
        if (watch_->hasValue()) {
            apply();
        }
    }
}

// Members are destroyed in reverse order, so watch_ goes before model_ and cannot signal into a
// model that is gone.
VersionHistorySheetRequest::~VersionHistorySheetRequest() = default;

void VersionHistorySheetRequest::copyVersionText(int row)
{
    const VersionHistoryRow* entry = model_->rowAt(row);
    // A row out of range, or a request that has already closed, leaves the clipboard alone.
    if (!entry || isFinished()) {
        return;
    }
    QGuiApplication::clipboard()->setText(entry->content);
    AppToastController& target = toasts_ ? *toasts_ : AppToastController::instance();
    target.show(kCopiedText, AppToastController::defaultDurationMs, AppToastTone::Success);
}

QCoro::Task<> showVersionHistorySheet(WorkspaceDialogHost* host,
                                      std::unique_ptr<WatchedQuery<std::vector<DialogVersion>>> watch)
{
    // The host is dereferenced for its toasts just below, so a null one has to end here.
    if (!host) {
        co_return;
    }
    AppToastController* toasts = &host->toasts();
    co_await WorkspaceDialogHost::open(host, std::make_unique<VersionHistorySheetRequest>(std::move(watch), toasts));
}

}  // namespace corvane
