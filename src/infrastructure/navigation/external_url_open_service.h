// Opens links the application shows in the user's browser. Only web links
// are accepted, and every outcome is a result with a message for the user,
// never an error.
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

struct ExternalUrlOpenResult {
    bool opened = false;
    std::optional<QString> message;  // present when not opened

    friend bool operator==(const ExternalUrlOpenResult&, const ExternalUrlOpenResult&) = default;
};

class ExternalUrlOpener {
public:
    virtual ~ExternalUrlOpener() = default;
    virtual QCoro::Task<ExternalUrlOpenResult> open(QUrl url) const = 0;
};

// Hands the link to the desktop's default browser.
class PlatformExternalUrlOpener final : public ExternalUrlOpener {
public:
    // launch: opens the URL outside the application and reports whether the
    // desktop accepted it; QDesktopServices::openUrl by default.
    explicit PlatformExternalUrlOpener(std::function<bool(const QUrl&)> launch = {});
    QCoro::Task<ExternalUrlOpenResult> open(QUrl url) const override;

private:
    std::function<bool(const QUrl&)> launch_;
};

class ExternalUrlOpenService {
public:
    explicit ExternalUrlOpenService(std::shared_ptr<const ExternalUrlOpener> opener)
        : opener_(std::move(opener))
    {
    }
    QCoro::Task<ExternalUrlOpenResult> open(QUrl url) const;

private:
    std::shared_ptr<const ExternalUrlOpener> opener_;
};

}  // namespace corvane
