#pragma once

#include <cstdint>
#include <span>

namespace jet {

// RC4 applied in place: the header's masked area and encrypted pages both use it.
void rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

}  // namespace jet
