#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "jet/database.h"

namespace jet {

using Bytes = std::span<const std::uint8_t>;

[[noreturn]] void throwCutShort(std::size_t offset, std::size_t length, std::size_t size,
                                const char* what);

// Bounds-checked little-endian reads; `what` names the structure in the error.
inline void requireRange(Bytes bytes, std::size_t offset, std::size_t length, const char* what) {
    if (offset > bytes.size() || length > bytes.size() - offset) {
        throwCutShort(offset, length, bytes.size(), what);
    }
}

inline std::uint8_t readU8(Bytes bytes, std::size_t offset, const char* what) {
    requireRange(bytes, offset, 1, what);
    return bytes[offset];
}

inline std::uint16_t readU16(Bytes bytes, std::size_t offset, const char* what) {
    requireRange(bytes, offset, 2, what);
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t readU24(Bytes bytes, std::size_t offset, const char* what) {
    requireRange(bytes, offset, 3, what);
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16);
}

inline std::uint32_t readU32(Bytes bytes, std::size_t offset, const char* what) {
    requireRange(bytes, offset, 4, what);
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline std::uint64_t readU64(Bytes bytes, std::size_t offset, const char* what) {
    return static_cast<std::uint64_t>(readU32(bytes, offset, what)) |
           (static_cast<std::uint64_t>(readU32(bytes, offset + 4, what)) << 32);
}

inline double readDouble(Bytes bytes, std::size_t offset, const char* what) {
    const std::uint64_t raw = readU64(bytes, offset, what);
    double value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

inline float readFloat(Bytes bytes, std::size_t offset, const char* what) {
    const std::uint32_t raw = readU32(bytes, offset, what);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

inline Bytes slice(Bytes bytes, std::size_t offset, std::size_t length, const char* what) {
    requireRange(bytes, offset, length, what);
    return bytes.subspan(offset, length);
}

// A 4-byte row pointer: the low byte is the slot, the upper three bytes the page.
struct RowPointer {
    std::uint32_t page = 0;
    std::uint8_t slot = 0;
    bool operator==(const RowPointer&) const = default;
};

inline RowPointer readRowPointer(Bytes bytes, std::size_t offset, const char* what) {
    const std::uint32_t raw = readU32(bytes, offset, what);
    return {raw >> 8, static_cast<std::uint8_t>(raw & 0xFF)};
}

}  // namespace jet
