#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Writes one input to this process's scratch file (the engine opens files by path) and returns
// its path. A journal that an earlier input left beside it is removed first, so that it is never
// rolled back into this one.
const std::string& writeScratchFile(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
