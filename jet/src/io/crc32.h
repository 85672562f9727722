#pragma once

#include <cstddef>
#include <cstdint>

namespace jet {

// zlib's crc32_z(crc, bytes, size), the same value, with the carry-less multiply of the
// processor where it has one: the journal checksums every page a commit writes three times.
std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size);

}  // namespace jet
