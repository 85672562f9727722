#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace jet {

// zlib's CRC-32 of the seed's four bytes, then the block's: enough to tell a torn or foreign
// block from the one recorded, not a defence against a forger.
inline std::uint32_t checksum(const std::uint8_t* bytes, std::size_t size, std::uint32_t seed) {
    const std::array<std::uint8_t, 4> seedBytes = {
        static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed >> 8),
        static_cast<std::uint8_t>(seed >> 16), static_cast<std::uint8_t>(seed >> 24)};
    const uLong start = crc32_z(0, seedBytes.data(), seedBytes.size());
    return static_cast<std::uint32_t>(crc32_z(start, bytes, size));
}

}  // namespace jet
