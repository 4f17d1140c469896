// Folder access kept across runs, on the channel
// "corvane/macos_security_scoped_access".
//
// Linux has no sandbox, so a bookmark is our own reference to a folder: the
// method codec's encoding of {"path", "device", "inode"} in Base64. Resolving
// it finds the path again; when the path now holds another folder (replaced,
// or moved away and something else put there) the bookmark is stale. When the
// path is gone the bookmark no longer resolves. "Starting access" checks that
// the folder is there and readable.
#pragma once

#include "core/utils/method_channel.h"

#include <QtCore/QString>

#include <optional>
#include <stdexcept>

namespace corvane::host {

// What the channel answers as "security_scoped_access_failed".
class FolderAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecurityScopedBookmarkManager {
public:
    struct ActivationResult {
        QString path;
        bool isStale = false;
    };

    static SecurityScopedBookmarkManager& shared();

    // The Base64 bookmark of an existing path; throws FolderAccessError.
    QString createBookmark(const QString& path) const;
    ActivationResult activateBookmark(const QString& base64);
    void stopAccessing();

    const std::optional<QString>& currentPath() const { return currentPath_; }
    // How often access to the current path was started and how often any
    // access was stopped, so callers can see the order of both.
    int startCount() const { return startCount_; }
    int stopCount() const { return stopCount_; }

private:
    std::optional<QString> currentPath_;
    int startCount_ = 0;
    int stopCount_ = 0;
};

inline const QString kSecurityScopedAccessChannel =
    QStringLiteral("corvane/macos_security_scoped_access");

// The channel's call handler, working on the given manager.
void handleSecurityScopedAccess(SecurityScopedBookmarkManager& manager, const MethodCall& call,
                                MethodResult& result);

}  // namespace corvane::host
