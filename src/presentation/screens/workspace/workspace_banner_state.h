// The banner over the workspace: why sync is paused, with its action. The
// account-history banner shows while the library belongs to another account
// (or to several); its "Review options" opens the account page to review
// the library's binding.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class LibraryAccessController;
class SyncResolutionStateController;

class WorkspaceBannerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    // The views' keys of the banner and of its button.
    Q_PROPERTY(QString bannerKey READ bannerKey NOTIFY changed)
    Q_PROPERTY(QString actionKey READ actionKey NOTIFY changed)

public:
    // Without a library access controller there is never a banner.
    // `reviewAccount` runs the account-history banner's action.
    WorkspaceBannerState(LibraryAccessController* libraryAccess, std::function<void()> reviewAccount,
                         QObject* parent = nullptr);
    // The paused-sync banner shows while a decision is pending (and no
    // account-history banner does); `resolveSync` runs its "Resolve sync".
    void setSyncResolution(SyncResolutionStateController* resolution, std::function<void()> resolveSync);

    bool shown() const { return accountHistoryNeedsReview() || syncPaused(); }
    QString text() const;
    QString actionLabel() const;
    QString bannerKey() const;
    QString actionKey() const;
    // The button; does nothing while no banner shows.
    Q_INVOKABLE void triggerAction();
    void dispose();

signals:
    void changed();

private:
    bool accountHistoryNeedsReview() const;
    bool syncPaused() const;
    bool pausedForSourceChoice() const;

    LibraryAccessController* libraryAccess_;
    std::function<void()> reviewAccount_;
    SyncResolutionStateController* resolution_ = nullptr;
    std::function<void()> resolveSync_;
};

}  // namespace corvane
