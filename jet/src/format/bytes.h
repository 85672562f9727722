#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// Floating-point values are copied between the file and memory as they are.
static_assert(std::endian::native == std::endian::little,
              "the engine copies little-endian values byte for byte");

[[noreturn]] void throwCutShort(std::size_t offset, std::size_t length, std::size_t size,
                                const char* what);
[[noreturn]] void throwTooLarge(std::uint64_t value, std::size_t width, const char* what);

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

// Bounds-checked little-endian writes of `width` bytes; a value that does not fit is an error,
// never a silently cut number.
inline void writeLittleEndian(MutableBytes bytes, std::size_t offset, std::size_t width,
                              std::uint64_t value, const char* what) {
    requireRange(bytes, offset, width, what);
    if (width < 8 && value >> (8 * width) != 0) throwTooLarge(value, width, what);
    for (std::size_t i = 0; i < width; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline void writeU8(MutableBytes bytes, std::size_t offset, std::uint64_t value, const char* what) {
    writeLittleEndian(bytes, offset, 1, value, what);
}
inline void writeU16(MutableBytes bytes, std::size_t offset, std::uint64_t value,
                     const char* what) {
    writeLittleEndian(bytes, offset, 2, value, what);
}
inline void writeU24(MutableBytes bytes, std::size_t offset, std::uint64_t value,
                     const char* what) {
    writeLittleEndian(bytes, offset, 3, value, what);
}
inline void writeU32(MutableBytes bytes, std::size_t offset, std::uint64_t value,
                     const char* what) {
    writeLittleEndian(bytes, offset, 4, value, what);
}
inline void writeU64(MutableBytes bytes, std::size_t offset, std::uint64_t value,
                     const char* what) {
    writeLittleEndian(bytes, offset, 8, value, what);
}

// Appends `value` as `width` little-endian bytes.
inline void appendLittleEndian(std::vector<std::uint8_t>& out, std::size_t width,
                               std::uint64_t value, const char* what) {
    out.resize(out.size() + width);
    writeLittleEndian(out, out.size() - width, width, value, what);
}
inline void appendU16(std::vector<std::uint8_t>& out, std::uint64_t value, const char* what) {
    appendLittleEndian(out, 2, value, what);
}
inline void appendU32(std::vector<std::uint8_t>& out, std::uint64_t value, const char* what) {
    appendLittleEndian(out, 4, value, what);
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

inline std::uint64_t rawRowPointer(RowPointer at) {
    return (static_cast<std::uint64_t>(at.page) << 8) | at.slot;
}

inline void writeRowPointer(MutableBytes bytes, std::size_t offset, RowPointer at,
                            const char* what) {
    writeU32(bytes, offset, rawRowPointer(at), what);
}

inline void appendRowPointer(std::vector<std::uint8_t>& out, RowPointer at, const char* what) {
    appendU32(out, rawRowPointer(at), what);
}

// Index entries end in the row they name, page (three bytes) then slot, most significant byte
// first, so that entries of equal keys sort by row.
inline void appendIndexedRow(std::vector<std::uint8_t>& out, std::uint32_t page,
                             std::uint8_t slot) {
    out.insert(out.end(),
               {static_cast<std::uint8_t>(page >> 16), static_cast<std::uint8_t>(page >> 8),
                static_cast<std::uint8_t>(page), slot});
}

}  // namespace jet
