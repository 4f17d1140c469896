// The sync alerts page the drawer opens, as a plain full-screen page for now:
// it shows its title, what it was opened on and a way back.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace corvane {

class WorkspacePlaceholderPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // The page's key: "syncConflictsScreen".
    Q_PROPERTY(QString pageKey READ pageKey NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString openedOn READ openedOn NOTIFY changed)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString backLabel READ backLabel CONSTANT)

public:
    enum class Page { syncConflicts };

    explicit WorkspacePlaceholderPages(QObject* parent = nullptr);
    ~WorkspacePlaceholderPages() override;

    bool shown() const { return shown_; }
    QString pageKey() const;
    QString title() const;
    QString openedOn() const { return openedOn_; }
    QString message() const { return QStringLiteral("This page is not available in this version yet."); }
    QString backLabel() const { return QStringLiteral("Back"); }

    // Completes when the page closes.
    QCoro::Task<> showSyncConflicts();

    Q_INVOKABLE void close();
    // Closes the page; nothing shows afterwards.
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<> show(Page page, QString openedOn);
    void finishWaiting();

    bool shown_ = false;
    bool disposed_ = false;
    Page page_ = Page::syncConflicts;
    QString openedOn_;
    std::shared_ptr<QPromise<void>> waiting_;
};

}  // namespace corvane
