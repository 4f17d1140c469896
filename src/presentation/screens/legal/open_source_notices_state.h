// The open-source notices tab of the legal page: the notices read from the
// licence registry off the UI thread, once per opening of the page and only
// when the tab is first shown, the package list and the selected package's
// detail.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "presentation/screens/legal/open_source_notices.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace corvane {

// The rows of the package list: name, licence count text and whether the
// row is the selected one.
class OpenSourcePackageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the notices tab")

public:
    enum Role { PackageNameRole = Qt::UserRole + 1, LicenseCountTextRole, SelectedRole };

    explicit OpenSourcePackageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setNotices(std::vector<OpenSourcePackageNotice> notices);
    void setSelectedRow(int row);
    const std::vector<OpenSourcePackageNotice>& notices() const { return notices_; }

private:
    std::vector<OpenSourcePackageNotice> notices_;
    int selected_ = -1;
};

class OpenSourceNoticesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the legal page")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(corvane::OpenSourcePackageListModel* packages READ packages CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedPackageName READ selectedPackageName NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedLicenseCountText READ selectedLicenseCountText NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedLicenseText READ selectedLicenseText NOTIFY selectionChanged)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString toolkitCredit READ toolkitCredit CONSTANT)

public:
    enum class Status { Idle, Loading, Failed, Empty, Ready };
    Q_ENUM(Status)

    // Runs on a pool thread: it must own everything it touches.
    using EntrySource = std::function<std::vector<LicenseEntry>()>;

    static constexpr double kListWidth = 320;
    static constexpr double kDetailMaxWidth = 800;

    // The bundled registry when no source is given.
    explicit OpenSourceNoticesState(EntrySource source = {}, QObject* parent = nullptr);
    ~OpenSourceNoticesState() override;

    Status status() const { return status_; }
    QString errorMessage() const { return errorMessage_; }
    OpenSourcePackageListModel* packages() const { return packages_.get(); }
    int selectedIndex() const;
    QString selectedPackageName() const;
    QString selectedLicenseCountText() const;
    QString selectedLicenseText() const;
    QString heading() const { return QStringLiteral("Licenses"); }
    QString emptyText() const { return QStringLiteral("No open-source notices found."); }
    QString productName() const { return QStringLiteral("Corvane"); }
    QString subtitle() const { return QStringLiteral("Open-source notices"); }
    QString toolkitCredit() const;

    // The tab calls it when shown; the first call of an opening loads.
    Q_INVOKABLE void ensureLoaded();
    QCoro::Task<> load();
    Q_INVOKABLE void selectPackage(int index);
    // A new opening of the page: forgets the notices and the selection; a
    // load still running lands nowhere.
    void reset();
    void dispose();

signals:
    void statusChanged();
    void selectionChanged();

private:
    void setStatus(Status status, QString error = {});
    const OpenSourcePackageNotice* selected() const;

    EntrySource source_;
    std::unique_ptr<OpenSourcePackageListModel> packages_;
    Status status_ = Status::Idle;
    QString errorMessage_;
    int selectedIndex_ = 0;
    // Replaced on each reset, so an older load sees its token end.
    std::unique_ptr<LifetimeGuard> loadGuard_ = std::make_unique<LifetimeGuard>();
};

}  // namespace corvane
