#pragma once

#include <cstddef>
#include <cstdint>

namespace jet {

// zlib's crc32_z(crc, bytes, size), the same value, from ISA-L, which folds by the processor's
// carry-less multiply where it has one: the journal checksums every page a commit writes three
// times, and zlib's byte tables made that a tenth of a fill.
std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size);

}  // namespace jet
