// The account session of this device. Cloud sign-in is not part of this
// build: the session restores at once as signed out, and nothing here ever
// talks to the network.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

enum class AuthSessionStatus { restoring, signedOut };

class AuthSessionManager : public QObject {
    Q_OBJECT
public:
    explicit AuthSessionManager(QObject* parent = nullptr);

    AuthSessionStatus status() const { return status_; }
    bool hasRuntimeSession() const { return false; }
    std::optional<QString> userEmail() const { return std::nullopt; }

    // Reads the stored session; with no account service every device is signed out.
    QCoro::Task<> restore();

signals:
    void changed();

private:
    AuthSessionStatus status_ = AuthSessionStatus::restoring;
};

}  // namespace corvane
