// The banner over the workspace: why sync is paused, with its action.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class LibraryAccessController;

class WorkspaceBannerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)

public:
    // Without a library access controller there is never a banner.
    explicit WorkspaceBannerState(LibraryAccessController* libraryAccess, QObject* parent = nullptr);

    QString text() const;
    QString actionLabel() const;
    void dispose();

signals:
    void changed();

private:
    LibraryAccessController* libraryAccess_;
};

}  // namespace corvane
