#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "io/crc32.h"

namespace jet {

// The CRC-32 of the seed's four bytes, where every checksum starts.
inline std::uint32_t seedCrc(std::uint32_t seed) {
    const std::array<std::uint8_t, 4> seedBytes = {
        static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed >> 8),
        static_cast<std::uint8_t>(seed >> 16), static_cast<std::uint8_t>(seed >> 24)};
    return crc32Update(0, seedBytes.data(), seedBytes.size());
}

// zlib's CRC-32 of the seed's four bytes, then the block's: enough to tell a torn or foreign
// block from the one recorded, not a defence against a forger.
inline std::uint32_t checksum(const std::uint8_t* bytes, std::size_t size, std::uint32_t seed) {
    return crc32Update(seedCrc(seed), bytes, size);
}

// The CRC-32 of a block alone, to be joined to others by checksumJoined: a page that two
// checksums cover is read once.
inline std::uint32_t plainCrc(const std::uint8_t* bytes, std::size_t size) {
    return crc32Update(0, bytes, size);
}

// checksum() of `prefixSize` bytes then a block of `blockSize` whose plainCrc is `blockCrc`.
inline std::uint32_t checksumJoined(const std::uint8_t* prefix, std::size_t prefixSize,
                                    std::uint32_t seed, std::uint32_t blockCrc,
                                    std::size_t blockSize) {
    const std::uint32_t crc = crc32Update(seedCrc(seed), prefix, prefixSize);
    return static_cast<std::uint32_t>(
        crc32_combine(crc, blockCrc, static_cast<z_off_t>(blockSize)));
}

}  // namespace jet
