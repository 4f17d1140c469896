// The link opener with the desktop's launcher replaced by a recording one.
#include "infrastructure/navigation/external_url_open_service.h"

#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using corvane::testing::await;

TEST(ExternalUrlOpenService, OnlyWebLinksReachTheLauncher)
{
    QList<QUrl> launched;
    // The launcher captures both locals by reference, so clearing accept later changes the answer
    // of an opener the service already holds.
    bool accept = true;
    auto opener = std::make_shared<PlatformExternalUrlOpener>([&](const QUrl& url) {
        launched.append(url);
        return accept;
    });
    ExternalUrlOpenService service(opener);
    const QString refused = QStringLiteral("Only http and https links can be opened.");

    // QUrl lowercases the scheme while parsing, so a spelling such as hTTpS counts as https.
    for (const char* link : {"https://example.com/a?b=1", "HTTP://Example.com", "hTTpS://x.y"}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(await(service.open(QUrl(QString::fromLatin1(link)))), (ExternalUrlOpenResult{true, std::nullopt}));
    }
    EXPECT_EQ(launched.size(), 3);

    for (const char* link : {"mailto:someone@example.com", "file:///etc/passwd", "https:///no-host",
                             "https:relative", "javascript:alert(1)", "ftp://example.com", ""}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(await(service.open(QUrl(QString::fromLatin1(link)))), (ExternalUrlOpenResult{false, refused}));
    }
    EXPECT_EQ(launched.size(), 3);

    // A launcher that declines or throws: not opened, with the link named.
    accept = false;
    const QUrl link(QStringLiteral("https://example.com/page"));
    EXPECT_EQ(await(service.open(link)),
              (ExternalUrlOpenResult{false, QStringLiteral("Could not open https://example.com/page.")}));
    // The exception must be turned into an ordinary result before it reaches await; otherwise it
    // would leave the test instead of giving the same sentence as a declined launch.
    ExternalUrlOpenService throwing(std::make_shared<PlatformExternalUrlOpener>(
        [](const QUrl&) -> bool { throw std::runtime_error("no browser"); }));
    EXPECT_EQ(await(throwing.open(link)),
              (ExternalUrlOpenResult{false, QStringLiteral("Could not open https://example.com/page.")}));
}
