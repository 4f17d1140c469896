#include "presentation/screens/legal/open_source_notices_state.h"

#include "core/utils/background_job.h"
#include "core/utils/detached_task.h"

#include <algorithm>

namespace corvane {

OpenSourcePackageListModel::OpenSourcePackageListModel(QObject* parent) : QAbstractListModel(parent) {}

int OpenSourcePackageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(notices_.size());
}

QVariant OpenSourcePackageListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const OpenSourcePackageNotice& notice = notices_[static_cast<size_t>(index.row())];
    switch (role) {
    case PackageNameRole:
        return notice.packageName;
    case LicenseCountTextRole:
        return licenseCountText(notice.licenseCount());
    case SelectedRole:
        return index.row() == selected_;
    default:
        return {};
    }
}

QHash<int, QByteArray> OpenSourcePackageListModel::roleNames() const
{
    return {
        {PackageNameRole, "packageName"},
        {LicenseCountTextRole, "licenseCountText"},
        {SelectedRole, "selected"},
    };
}

void OpenSourcePackageListModel::setNotices(std::vector<OpenSourcePackageNotice> notices)
{
    // Whole lists come and go: one removal, then one insertion.
    if (!notices_.empty()) {
        beginRemoveRows({}, 0, static_cast<int>(notices_.size()) - 1);
        notices_.clear();
        endRemoveRows();
    }
    selected_ = -1;
    if (!notices.empty()) {
        beginInsertRows({}, 0, static_cast<int>(notices.size()) - 1);
        notices_ = std::move(notices);
        endInsertRows();
    }
}

void OpenSourcePackageListModel::setSelectedRow(int row)
{
    if (row == selected_) {
        return;
    }
    const int previous = std::exchange(selected_, row);
    for (const int changed : {previous, row}) {
        if (changed >= 0 && changed < rowCount()) {
            emit dataChanged(index(changed), index(changed), {SelectedRole});
        }
    }
}

OpenSourceNoticesState::OpenSourceNoticesState(EntrySource source, QObject* parent)
    : QObject(parent),
      source_(source ? std::move(source) : EntrySource(&readBundledLicenseEntries)),
      packages_(std::make_unique<OpenSourcePackageListModel>())
{
}

OpenSourceNoticesState::~OpenSourceNoticesState() = default;

QString OpenSourceNoticesState::toolkitCredit() const
{
    return openSourceNoticesToolkitCredit();
}

int OpenSourceNoticesState::selectedIndex() const
{
    const int count = packages_->rowCount();
    return count == 0 ? 0 : std::clamp(selectedIndex_, 0, count - 1);
}

const OpenSourcePackageNotice* OpenSourceNoticesState::selected() const
{
    const auto& notices = packages_->notices();
    return notices.empty() ? nullptr : &notices[static_cast<size_t>(selectedIndex())];
}

QString OpenSourceNoticesState::selectedPackageName() const
{
    const OpenSourcePackageNotice* notice = selected();
    return notice ? notice->packageName : QString();
}

QString OpenSourceNoticesState::selectedLicenseCountText() const
{
    const OpenSourcePackageNotice* notice = selected();
    return notice ? licenseCountText(notice->licenseCount()) : QString();
}

QString OpenSourceNoticesState::selectedLicenseText() const
{
    const OpenSourcePackageNotice* notice = selected();
    return notice ? notice->licenseText : QString();
}

void OpenSourceNoticesState::ensureLoaded()
{
    if (status_ == Status::Idle) {
        runDetached(load(), QStringLiteral("open-source notices"));
    }
}

QCoro::Task<> OpenSourceNoticesState::load()
{
    if (status_ != Status::Idle) {
        co_return;
    }
    const LifetimeToken token = loadGuard_->token();
    setStatus(Status::Loading);
    EntrySource source = source_;
    auto job = [source] { return buildOpenSourcePackageNotices(source()); };
    try {
        std::vector<OpenSourcePackageNotice> notices = co_await runBackgroundJob(std::move(job));
        if (!token) {
            co_return;
        }
        const bool empty = notices.empty();
        packages_->setNotices(std::move(notices));
        selectedIndex_ = 0;
        packages_->setSelectedRow(empty ? -1 : 0);
        emit selectionChanged();
        setStatus(empty ? Status::Empty : Status::Ready);
    } catch (const std::exception& error) {
        if (token) {
            setStatus(Status::Failed, QString::fromUtf8(error.what()));
        }
    }
}

void OpenSourceNoticesState::selectPackage(int index)
{
    const int count = packages_->rowCount();
    if (count == 0) {
        return;
    }
    selectedIndex_ = std::clamp(index, 0, count - 1);
    packages_->setSelectedRow(selectedIndex_);
    // Emitted even for the same row: the detail goes back to its top.
    emit selectionChanged();
}

void OpenSourceNoticesState::reset()
{
    loadGuard_ = std::make_unique<LifetimeGuard>();
    packages_->setNotices({});
    selectedIndex_ = 0;
    emit selectionChanged();
    setStatus(Status::Idle);
}

void OpenSourceNoticesState::dispose()
{
    loadGuard_->end();
}

void OpenSourceNoticesState::setStatus(Status status, QString error)
{
    if (status == status_ && error == errorMessage_) {
        return;
    }
    status_ = status;
    errorMessage_ = std::move(error);
    emit statusChanged();
}

}  // namespace corvane
