#pragma once

#include <cstddef>
#include <cstdint>

namespace jet {

// FNV-1a: enough to tell a torn or foreign block from the one recorded, not a defence against
// a forger.
inline std::uint32_t checksum(const std::uint8_t* bytes, std::size_t size, std::uint32_t seed) {
    std::uint32_t hash = 2166136261u ^ seed;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

}  // namespace jet
