// The failures of the storage layer: a sentence for the user, a file-system
// error with the system's own message, and a stored path that would leave
// the library's folder.
#pragma once

#include <QtCore/QString>

#include <stdexcept>

namespace corvane {

// A storage failure explained to the user; its text form is the message alone.
class AppStorageException : public std::runtime_error {
public:
    explicit AppStorageException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A file or folder could not be read, written, moved or deleted. The message
// names the operation, the path and the system's reason.
class FileSystemException : public std::runtime_error {
public:
    FileSystemException(const QString& message, QString path)
        : std::runtime_error(message.toStdString()), message_(message), path_(std::move(path))
    {
    }
    const QString& message() const { return message_; }
    const QString& path() const { return path_; }

private:
    QString message_;
    QString path_;
};

// A stored path that leaves the library's folder (or, for attachment files,
// its attachments folder). Raised as an argument error of `argumentName`.
class StoragePathError : public std::invalid_argument {
public:
    static constexpr const char* kMessage = "Storage paths must stay within the app directory.";

    explicit StoragePathError(QString invalidValue, QString argumentName = QStringLiteral("storagePath"))
        : std::invalid_argument(kMessage), invalidValue_(std::move(invalidValue)),
          argumentName_(std::move(argumentName))
    {
    }
    const QString& invalidValue() const { return invalidValue_; }
    const QString& argumentName() const { return argumentName_; }

private:
    QString invalidValue_;
    QString argumentName_;
};

}  // namespace corvane
