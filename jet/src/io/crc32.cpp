/*
 * Continues a CRC-32 through ISA-L; empty input leaves the running value unchanged.
 */
#include "io/crc32.h"

#include <isa-l/crc.h>

namespace jet {

std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
    return size == 0 ? crc : crc32_gzip_refl(crc, bytes, size);
}

}  // namespace jet
