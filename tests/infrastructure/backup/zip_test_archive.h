// Writes ZIP files entry by entry with libzip, for archives a backup writer
// would never produce: odd names, links, duplicates, lying sizes.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace corvane::testing {

// Calls can be chained, and the archive reaches the disk only in close(). An object destroyed
// before that discards its entries. The content copies belong to this class and have to outlive
// the libzip sources that point into them.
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
        // Still set when close() was not called or failed. Discarding comes before the buffers are
        // deleted because the pending sources refer to them.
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
        // libzip reads the bytes at zip_close, long after the caller's content may be gone. The
        // copy sits on the heap so that its address holds while buffers_ grows; the final 0 below
        // tells libzip not to free the data.
        auto* copy = new QByteArray(content);
        zip_source_t* source = zip_source_buffer(zip_, copy->constData(), static_cast<zip_uint64_t>(copy->size()), 0);
        buffers_.push_back(copy);
        const zip_int64_t index = zip_file_add(zip_, name.toUtf8().constData(), source, ZIP_FL_ENC_GUESS);
        // A source passes to the archive only when the add succeeds, so on failure it is freed
        // here.
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error(zip_strerror(zip_));
        }
        // Unix readers look for the file type and permissions in the upper 16 bits: a link with
        // mode 0120777 (0xA1FF) gives 0xA1FF0000.
        zip_file_set_external_attributes(zip_, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(mode) << 16);
        return *this;
    }
    // The caller supplies any trailing "/", as the name is not altered.
    ZipTestArchive& folder(const QString& name) { return file(name, {}, S_IFDIR | 0755); }
    // A link's target path is stored as the entry's content.
    ZipTestArchive& symlink(const QString& name, const QByteArray& target) { return file(name, target, S_IFLNK | 0777); }

    void close()
    {
        if (zip_close(zip_) != 0) {
            throw std::runtime_error(zip_strerror(zip_));
        }
        // A successful zip_close has freed the handle, so the destructor must not discard it.
        // After a failure the pointer stays set and the destructor cleans up.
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

// One entry of a hand-made archive whose header fields say what the test
// wants, true or not: a declared size (stored as a ZIP64 field) that need
// not match the data, which is written as given (already deflated when
// method is 8).
struct RawZipEntry {
    QByteArray name;
    QByteArray data;
    quint16 method = 0;
    // Taken over the uncompressed bytes, also when data is deflated. It is written as given and
    // never computed here.
    quint32 crc = 0;
    quint64 declaredSize = 0;
    quint32 mode = S_IFREG | 0600;
};

inline quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast stops sign extension: a negative char such as 0xff would otherwise flip the
        // upper 24 bits too.
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction turns the low bit into a mask: 1 becomes 0xffffffff and applies the
            // polynomial, 0 becomes 0 and leaves only the shift.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The raw deflate stream of bytes (qCompress's zlib stream without its
// length prefix, header and checksum).
inline QByteArray rawDeflate(const QByteArray& bytes)
{
    const QByteArray zlib = qCompress(bytes, 9);
    // Drops Qt's 4-byte length and the 2-byte zlib header in front, and the 4-byte checksum
    // behind: of 30 bytes, the 20 from offset 6 remain.
    return zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
}

inline void writeRawZip(const QString& path, const std::vector<RawZipEntry>& entries)
{
    QByteArray out;
    QByteArray central;
    // Writes the low byte first whatever the host's byte order, so 0x0403 becomes 03 04. The wider
    // writers build on this one.
    const auto u16 = [](QByteArray& to, quint16 v) {
        to.append(static_cast<char>(v & 0xff)).append(static_cast<char>(v >> 8));
    };
    const auto u32 = [&](QByteArray& to, quint32 v) {
        u16(to, static_cast<quint16>(v & 0xffff));
        u16(to, static_cast<quint16>(v >> 16));
    };
    const auto u64 = [&](QByteArray& to, quint64 v) {
        u32(to, static_cast<quint32>(v & 0xffffffffu));
        u32(to, static_cast<quint32>(v >> 32));
    };
    for (const RawZipEntry& entry : entries) {
        // The ZIP64 field holds 16 bytes: the uncompressed size, which is the one that may lie,
        // then the true compressed size.
        QByteArray extra;
        u16(extra, 0x0001);
        u16(extra, 16);
        u64(extra, entry.declaredSize);
        u64(extra, static_cast<quint64>(entry.data.size()));
        // Taken before the local header is appended, because the central record must point at that
        // header's first byte.
        const auto offset = static_cast<quint32>(out.size());
        const auto header = [&](QByteArray& to, bool isCentral) {
            u32(to, isCentral ? 0x02014b50u : 0x04034b50u);
            if (isCentral) {
                u16(to, (3 << 8) | 45);
            }
            u16(to, 45);
            u16(to, 0x0800);  // UTF-8 names
            u16(to, entry.method);
            u16(to, 0);
            u16(to, 0x5021);
            u32(to, entry.crc);
            // All ones in both 32-bit size fields sends the reader to the ZIP64 field for the
            // sizes.
            u32(to, 0xffffffffu);
            u32(to, 0xffffffffu);
            u16(to, static_cast<quint16>(entry.name.size()));
            u16(to, static_cast<quint16>(extra.size()));
            if (isCentral) {
                u16(to, 0);
                u16(to, 0);
                u16(to, 0);
                // As above, the mode goes into the upper half; the default 0100600 (0x8180)
                // becomes 0x81800000.
                u32(to, entry.mode << 16);
                u32(to, offset);
            }
            to.append(entry.name).append(extra);
        };
        header(out, false);
        out.append(entry.data);
        header(central, true);
    }
    const auto centralOffset = static_cast<quint32>(out.size());
    out.append(central);
    // The closing record lets a reader find the central directory. Its count is 16 bits and its
    // offset 32 bits, so this writer suits only small archives: fewer than 65535 entries and less
    // than 4 GiB.
    u32(out, 0x06054b50u);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<quint16>(entries.size()));
    u16(out, static_cast<quint16>(entries.size()));
    u32(out, static_cast<quint32>(central.size()));
    u32(out, centralOffset);
    u16(out, 0);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size()) {
        throw std::runtime_error("cannot write raw test archive");
    }
}

}  // namespace corvane::testing
