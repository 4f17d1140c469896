// Writes ZIP files entry by entry with libzip, for archives a backup writer
// would never produce: odd names, links, duplicates, lying sizes.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>
#include <vector>

namespace corvane::testing {

class ZipTestArchive {
public:
    explicit ZipTestArchive(const QString& path)
    {
        int error = 0;
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (zip_ == nullptr) {
            throw std::runtime_error("cannot create test archive");
        }
    }
    ~ZipTestArchive()
    {
        if (zip_ != nullptr) {
            zip_discard(zip_);
        }
        for (QByteArray* buffer : buffers_) {
            delete buffer;
        }
    }

    // The name is stored byte for byte (no "/" appended, no conversion).
    ZipTestArchive& file(const QString& name, const QByteArray& content, mode_t mode = S_IFREG | 0644)
    {
        auto* copy = new QByteArray(content);
        zip_source_t* source = zip_source_buffer(zip_, copy->constData(), static_cast<zip_uint64_t>(copy->size()), 0);
        buffers_.push_back(copy);
        const zip_int64_t index = zip_file_add(zip_, name.toUtf8().constData(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error(zip_strerror(zip_));
        }
        zip_file_set_external_attributes(zip_, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(mode) << 16);
        return *this;
    }
    ZipTestArchive& folder(const QString& name) { return file(name, {}, S_IFDIR | 0755); }
    ZipTestArchive& symlink(const QString& name, const QByteArray& target) { return file(name, target, S_IFLNK | 0777); }

    void close()
    {
        if (zip_close(zip_) != 0) {
            throw std::runtime_error(zip_strerror(zip_));
        }
        zip_ = nullptr;
        for (QByteArray* buffer : buffers_) {
            delete buffer;
        }
        buffers_.clear();
    }

private:
    zip_t* zip_ = nullptr;
    std::vector<QByteArray*> buffers_;
};

}  // namespace corvane::testing
