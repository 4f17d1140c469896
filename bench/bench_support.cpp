#include "bench_support.h"

#include "app/qml_modules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <algorithm>

namespace corvane::bench {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

namespace {

bool runUntil(const std::function<bool()>& done, int timeoutMs, bool rest)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (rest) {
            QThread::msleep(1);
        }
    }
    return true;
}

}  // namespace

bool waitUntil(const std::function<bool()>& done, int timeoutMs) { return runUntil(done, timeoutMs, false); }

bool idleUntil(const std::function<bool()>& done, int timeoutMs) { return runUntil(done, timeoutMs, true); }

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item == nullptr || item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

bool loadView(QQuickView& view, const QUrl& source, const QVariantMap& properties, QSize size)
{
    addAppQmlModule(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setInitialProperties(properties);
    view.setSource(source);
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        }
        return false;
    }
    view.show();
    return true;
}

void failWith(const char* what, const QString& error)
{
    std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(error));
    std::exit(1);
}

void wait(QCoro::Task<> task, const char* what)
{
    auto asValue = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    wait(asValue(std::move(task)), what);
}

}  // namespace corvane::bench
