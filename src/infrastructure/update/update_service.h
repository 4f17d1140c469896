// Keeping the application up to date. The variant is chosen from the build's
// update settings; as shipped they disable updates and the service does
// nothing. Linux has no software-update framework of the system: a build
// that enables updates gets a service that only reports why it cannot run.
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AppDatabase;

enum class UpdateHostPlatform { macos, windows, linux };

enum class UpdateServiceStatus {
    ready,
    disabledForBuild,
    notConfigured,
    invalidConfiguration,
    unsupportedPlatform,
    unsupportedInstallType,
};

// The four build-time texts.
struct UpdateSettings {
    QString enabled;
    QString channel;
    QString checkInterval;
    QString feedUrl;

    // The values the build was configured with (as shipped: "false",
    // "stable", "0", "").
    static UpdateSettings fromBuild();
};

struct ResolvedUpdateConfiguration {
    UpdateHostPlatform platform = UpdateHostPlatform::macos;
    UpdateServiceStatus status = UpdateServiceStatus::disabledForBuild;
    QString channel;
    std::optional<QUrl> feedUrl;      // only when ready
    qint64 checkIntervalSeconds = 0;  // only when ready; 0 for none

    bool isSupported() const;
    static ResolvedUpdateConfiguration resolve(UpdateHostPlatform platform,
                                               const UpdateSettings& settings = UpdateSettings::fromBuild());

    friend bool operator==(const ResolvedUpdateConfiguration&, const ResolvedUpdateConfiguration&) = default;
};

// What a restart that applies an update runs first.
struct UpdateRestartGuard {
    std::function<QCoro::Task<>()> checkpointDatabase;
    std::function<QCoro::Task<>()> flushLog;
};

class UpdateService {
public:
    virtual ~UpdateService() = default;
    // Never fails: a failure only changes status().
    virtual QCoro::Task<> initialize() = 0;
    virtual UpdateServiceStatus status() const = 0;
};

class NoOpUpdateService final : public UpdateService {
public:
    explicit NoOpUpdateService(UpdateServiceStatus status) : status_(status) {}
    static std::unique_ptr<NoOpUpdateService> fromConfiguration(const ResolvedUpdateConfiguration& configuration);
    QCoro::Task<> initialize() override;
    UpdateServiceStatus status() const override { return status_; }

private:
    UpdateServiceStatus status_;
};

// The host's software-update framework: it takes the feed and the interval.
// Neither call exists on Linux; the default framework throws
// UnsupportedOperationError from both.
class SoftwareUpdateFramework {
public:
    virtual ~SoftwareUpdateFramework() = default;
    virtual QCoro::Task<> setFeedUrl(QString feedUrl) = 0;
    virtual QCoro::Task<> setScheduledCheckInterval(qint64 seconds) = 0;
};

class UnavailableSoftwareUpdateFramework final : public SoftwareUpdateFramework {
public:
    QCoro::Task<> setFeedUrl(QString feedUrl) override;
    QCoro::Task<> setScheduledCheckInterval(qint64 seconds) override;
};

class AutoUpdaterUpdateService final : public UpdateService {
public:
    AutoUpdaterUpdateService(ResolvedUpdateConfiguration configuration, UpdateRestartGuard guard,
                             std::shared_ptr<SoftwareUpdateFramework> framework);
    // Initialises at most once; calls while one runs share it.
    QCoro::Task<> initialize() override;
    UpdateServiceStatus status() const override { return *status_; }
    bool isInitialized() const { return *initialized_; }

private:
    static QCoro::Task<> runInitialization(ResolvedUpdateConfiguration configuration,
                                           std::shared_ptr<SoftwareUpdateFramework> framework,
                                           std::shared_ptr<UpdateServiceStatus> status,
                                           std::shared_ptr<bool> initialized,
                                           std::shared_ptr<std::optional<QFuture<void>>> pending,
                                           std::shared_ptr<QPromise<void>> promise);

    ResolvedUpdateConfiguration configuration_;
    UpdateRestartGuard guard_;
    std::shared_ptr<SoftwareUpdateFramework> framework_;
    // Shared with a running initialisation, which may outlive the service.
    std::shared_ptr<UpdateServiceStatus> status_;
    std::shared_ptr<bool> initialized_;
    std::shared_ptr<std::optional<QFuture<void>>> pending_;
};

// Reads an environment variable (empty when unset).
using EnvironmentReader = std::function<QString(const char* name)>;

// The variant of an AppImage install. It resolves its status when made;
// checking, downloading and replacing are not built (nothing calls them).
class LinuxAppImageUpdateService final : public UpdateService {
public:
    LinuxAppImageUpdateService(ResolvedUpdateConfiguration configuration, UpdateRestartGuard guard,
                               EnvironmentReader environment = {});
    QCoro::Task<> initialize() override;
    UpdateServiceStatus status() const override { return status_; }

private:
    ResolvedUpdateConfiguration configuration_;
    UpdateRestartGuard guard_;
    UpdateServiceStatus status_;
};

// The storage scope's member: resolved for macOS from the given settings.
// The guard is made (from the database's checkpoint and the log's flush)
// only for a service that may restart the application.
std::unique_ptr<UpdateService> createUpdateService(AppDatabase& database,
                                                   const UpdateSettings& settings = UpdateSettings::fromBuild());

}  // namespace corvane
