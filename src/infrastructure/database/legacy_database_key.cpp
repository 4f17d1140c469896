/*
 * Turns the build's hexadecimal key setting into four masked segments of 8 bytes at compile time,
 * and back into text at run time. maskedSetting fills the constant kSegments, and currentHexKey
 * applies the same XOR again to undo the mask. The build stops unless the setting is empty or 64
 * hexadecimal digits, so neither direction needs an error path.
 */
#include "infrastructure/database/legacy_database_key.h"

#include <corvane/build_settings.h>

#include <array>
#include <cstdint>

namespace corvane {

namespace {

// The key is masked at compile time, so that the plain digits of the setting
// never reach the program's data; only the masked bytes are stored.
struct MaskedSegment {
    // Stored beside its bytes, so decoding needs nothing but the segment.
    std::uint8_t mask;
    std::array<std::uint8_t, 8> bytes;
};
using MaskedKey = std::array<MaskedSegment, 4>;

constexpr std::array<std::uint8_t, 4> kMasks = {0x5c, 0xa3, 0x71, 0xe6};

constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr std::size_t settingLength()
{
    std::size_t length = 0;
    while (build::kLegacyDatabaseHexKey[length] != '\0') {
        ++length;
    }
    return length;
}

constexpr bool settingIsValid()
{
    if (settingLength() == 0) {
        return true;
    }
    if (settingLength() != 64) {
        return false;
    }
    for (std::size_t i = 0; i < 64; ++i) {
        if (hexDigitValue(build::kLegacyDatabaseHexKey[i]) < 0) {
            return false;
        }
    }
    return true;
}

static_assert(settingIsValid(), "CORVANE_LEGACY_DATABASE_HEX_KEY must be empty or 64 hexadecimal digits");

constexpr bool kHasKey = settingLength() == 64;

constexpr MaskedKey maskedSetting()
{
    MaskedKey key{};
    // Must precede the loop, which reads 64 digits that an empty setting does not have.
    if (!kHasKey) {
        return key;
    }
    for (std::size_t segment = 0; segment < 4; ++segment) {
        key[segment].mask = kMasks[segment];
        for (std::size_t i = 0; i < 8; ++i) {
            // Two digits make one byte: segment 1, byte 2 starts at digit (8 + 2) * 2 = 20 and
            // also takes digit 21.
            const std::size_t digit = (segment * 8 + i) * 2;
            const int value = hexDigitValue(build::kLegacyDatabaseHexKey[digit]) * 16
                              + hexDigitValue(build::kLegacyDatabaseHexKey[digit + 1]);
            key[segment].bytes[i] = static_cast<std::uint8_t>(value ^ kMasks[segment]);
        }
    }
    return key;
}

constexpr MaskedKey kSegments = maskedSetting();

}  // namespace

QString LegacyDatabaseKey::currentHexKey()
{
    if (!kHasKey) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    QString hex;
    hex.reserve(64);
    for (const MaskedSegment& segment : kSegments) {
        for (const std::uint8_t masked : segment.bytes) {
            const auto byte = static_cast<std::uint8_t>(masked ^ segment.mask);
            // High half first: 0x2f gives "2" and then "f". A setting written in upper case
            // therefore comes back in lower case.
            hex += QLatin1Char(kDigits[byte >> 4]);
            hex += QLatin1Char(kDigits[byte & 0x0f]);
        }
    }
    return hex;
}

}  // namespace corvane
