#include "application/sync_orchestration/auth_session_manager.h"

namespace corvane {

AuthSessionManager::AuthSessionManager(QObject* parent) : QObject(parent) {}

QCoro::Task<> AuthSessionManager::restore()
{
    if (status_ != AuthSessionStatus::signedOut) {
        status_ = AuthSessionStatus::signedOut;
        emit changed();
    }
    co_return;
}

}  // namespace corvane
