/*
 * Shows one full-screen page at a time and lets its opener await the moment it closes. Opening
 * stores the page, announces it with changed() and suspends on a promise held in waiting_;
 * close(), a newer page, dispose() or destruction finishes that promise and so ends the wait.
 */
#include "presentation/screens/drawer/workspace_placeholder_pages.h"

#include <QtCore/QFuture>
#include <qcoro/qcorofuture.h>

namespace corvane {

WorkspacePlaceholderPages::WorkspacePlaceholderPages(QObject* parent) : QObject(parent) {}

WorkspacePlaceholderPages::~WorkspacePlaceholderPages()
{
    finishWaiting();
}

QString WorkspacePlaceholderPages::pageKey() const
{
    switch (page_) {
    case Page::syncConflicts:
        return QStringLiteral("syncConflictsScreen");
    }
    return {};
}

QString WorkspacePlaceholderPages::title() const
{
    switch (page_) {
    case Page::syncConflicts:
        return QStringLiteral("Sync alerts");
    }
    return {};
}

QCoro::Task<> WorkspacePlaceholderPages::showSyncConflicts()
{
    return show(Page::syncConflicts, QStringLiteral("Opened on: Unresolved sync items"));
}

QCoro::Task<> WorkspacePlaceholderPages::show(Page page, QString openedOn)
{
    if (disposed_) {
        co_return;
    }
    // The page shown before is closed first: its opener's wait ends.
    finishWaiting();
    page_ = page;
    openedOn_ = std::move(openedOn);
    shown_ = true;
    auto waiting = std::make_shared<QPromise<void>>();
    waiting->start();
    waiting_ = waiting;
    // The local copy of the promise keeps it alive if a listener closes the page during this
    // signal; the future is then already finished.
    emit changed();
    QFuture<void> closed = waiting->future();
    co_await closed;
}

void WorkspacePlaceholderPages::finishWaiting()
{
    // The member is emptied before finishing, so a repeated call does nothing.
    if (std::shared_ptr<QPromise<void>> waiting = std::exchange(waiting_, nullptr)) {
        waiting->finish();
    }
}

void WorkspacePlaceholderPages::close()
{
    if (!shown_) {
        return;
    }
    shown_ = false;
    emit changed();
    finishWaiting();
}

void WorkspacePlaceholderPages::dispose()
{
    // Set before closing, so a listener reacting to changed() cannot open another page.
    disposed_ = true;
    close();
    finishWaiting();
}

}  // namespace corvane
