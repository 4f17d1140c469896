#include "infrastructure/navigation/external_url_open_service.h"

#include <QtGui/QDesktopServices>

#include <exception>

namespace corvane {

namespace {

bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<ExternalUrlOpenResult> refused()
{
    co_return ExternalUrlOpenResult{false, QStringLiteral("Only http and https links can be opened.")};
}

QCoro::Task<ExternalUrlOpenResult> openThrough(std::shared_ptr<const ExternalUrlOpener> opener, QUrl url)
{
    co_return co_await opener->open(std::move(url));
}

}  // namespace

PlatformExternalUrlOpener::PlatformExternalUrlOpener(std::function<bool(const QUrl&)> launch)
    : launch_(launch ? std::move(launch) : std::function<bool(const QUrl&)>(&QDesktopServices::openUrl))
{
}

QCoro::Task<ExternalUrlOpenResult> PlatformExternalUrlOpener::open(QUrl url) const
{
    const auto launch = launch_;
    bool opened = false;
    try {
        opened = launch(url);
    } catch (const std::exception&) {
        opened = false;
    }
    if (opened) {
        co_return ExternalUrlOpenResult{true, std::nullopt};
    }
    co_return ExternalUrlOpenResult{false, QStringLiteral("Could not open ") + url.toString() + QLatin1Char('.')};
}

QCoro::Task<ExternalUrlOpenResult> ExternalUrlOpenService::open(QUrl url) const
{
    if (!isWebLink(url)) {
        return refused();
    }
    return openThrough(opener_, std::move(url));
}

}  // namespace corvane
