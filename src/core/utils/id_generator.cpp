/*
 * Makes version-4 UUID text from 16 random bytes, or refuses to make an id at all.
 */
#include "core/utils/id_generator.h"

#include <QtCore/QRandomGenerator>

#include <array>

namespace corvane {

QString IdGenerator::newId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<quint8, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each word yields four bytes, lowest first: byte 5 is word 1 shifted right by 8.
        bytes[i] = static_cast<quint8>(words[i / 4] >> (8 * (i % 4)));
    }
    bytes[6] = static_cast<quint8>((bytes[6] & 0x0F) | 0x40);  // version 4
    // A random 0xFF becomes 0xBF, so the fourth group starts with 8, 9, a or b.
    bytes[8] = static_cast<quint8>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    static constexpr char hex[] = "0123456789abcdef";
    QString id;
    id.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id.append(QLatin1Char('-'));
        }
        id.append(QLatin1Char(hex[bytes[i] >> 4]));
        id.append(QLatin1Char(hex[bytes[i] & 0x0F]));
    }
    return id;
}

QString RefusingIdGenerator::newId()
{
    throw UnsupportedOperationError("Snapshot appliers do not generate ids.");
}

}  // namespace corvane
