// Qt's and QML's reports reach the log in their own category.
#include "app/toolkit_log_routing.h"
#include "core/utils/app_logger.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>

using namespace corvane;

namespace {

// The logger owns its sink through a unique_ptr, so the entries sit behind a shared pointer that
// the test can keep reading.
class CollectingSink : public AppLogSink {
public:
    explicit CollectingSink(std::shared_ptr<std::vector<AppLogEntry>> entries) : entries_(std::move(entries)) {}
    QFuture<void> write(const AppLogEntry& entry) override
    {
        // The entry is stored before the finished future is returned, so a test can look at it as
        // soon as the write has run.
        entries_->push_back(entry);
        return QtFuture::makeReadyFuture();
    }
    QCoro::Task<> flush() override { co_return; }
    QCoro::Task<> close() override { co_return; }

private:
    std::shared_ptr<std::vector<AppLogEntry>> entries_;
};

class RoutingTest : public ::testing::Test {
protected:
    // Clearing comes after initialization, so that anything logged while the logger starts cannot
    // shift the sizes and indexes the tests rely on.
    void SetUp() override { corvane::testing::await(logger.initialize()); entries->clear(); }

    // Must stay declared above the logger: members are initialized in declaration order, and the
    // logger's factory copies this pointer.
    std::shared_ptr<std::vector<AppLogEntry>> entries = std::make_shared<std::vector<AppLogEntry>>();
    AppLogger logger{[entries = entries] { return std::make_unique<CollectingSink>(entries); }};

    // A missing key gives a null string, which compares equal to an empty one, so a test for
    // absence has to ask find() itself.
    static QString detail(const AppLogEntry& entry, const QString& key)
    {
        const AppLogValue* value = entry.details.find(key);
        return value != nullptr ? value->text() : QString();
    }
};

}  // namespace

TEST_F(RoutingTest, QtMessagesAreLoggedByKind)
{
    const QMessageLogContext platform("qwindow.cpp", 42, "void f()", "qt.qpa.xcb");
    logQtMessage(logger, QtWarningMsg, platform, u"could not connect to display"_qs);
    // With no file, line or function there is no place to report.
    const QMessageLogContext quick(nullptr, 0, nullptr, "qt.scenegraph");
    logQtMessage(logger, QtCriticalMsg, quick, u"render failed"_qs);

    ASSERT_EQ(entries->size(), 2u);
    const AppLogEntry& first = entries->at(0);
    EXPECT_EQ(first.level, AppLogLevel::warning);
    EXPECT_EQ(first.category, u"ui_toolkit"_qs);
    EXPECT_EQ(first.message, u"unhandled platform error"_qs);
    EXPECT_EQ(first.error.text(), u"could not connect to display"_qs);
    EXPECT_EQ(detail(first, u"library"_qs), u"qt.qpa.xcb"_qs);
    EXPECT_EQ(detail(first, u"context"_qs), u"qwindow.cpp:42 void f()"_qs);

    const AppLogEntry& second = entries->at(1);
    EXPECT_EQ(second.level, AppLogLevel::error);
    EXPECT_EQ(second.message, u"ui toolkit reported a problem"_qs);
    EXPECT_EQ(detail(second, u"library"_qs), u"qt.scenegraph"_qs);
    EXPECT_EQ(second.details.find(u"context"_qs), nullptr);  // no context, no key
}

TEST_F(RoutingTest, QmlErrorsAreLoggedAsErrorsWithTheirPlace)
{
    QQmlEngine engine;
    // Routing has to be in place before create(), because onCompleted runs during that call.
    routeQmlWarningsToLog(engine, logger);
    QQmlComponent component(&engine);
    // The call to an unknown function is valid syntax and fails only when run, so an object is
    // still created. It stands on the second line, hence the ":2" expected below.
    component.setData("import QtQml\nQtObject { Component.onCompleted: missingFunction() }\n",
                      QUrl(u"qrc:/probe/Broken.qml"_qs));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return !entries->empty(); }));
    const AppLogEntry& entry = entries->front();
    EXPECT_EQ(entry.level, AppLogLevel::error);
    EXPECT_EQ(entry.category, u"ui_toolkit"_qs);
    EXPECT_TRUE(entry.error.text().contains(u"missingFunction"_qs)) << qPrintable(entry.error.text());
    EXPECT_EQ(detail(entry, u"library"_qs), u"qml"_qs);
    EXPECT_TRUE(detail(entry, u"context"_qs).startsWith(u"qrc:/probe/Broken.qml:2"_qs));
}
