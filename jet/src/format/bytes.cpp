#include "format/bytes.h"

namespace jet {

// Out of line so that the bounds checks stay small enough to inline.
void throwCutShort(std::size_t offset, std::size_t length, std::size_t size, const char* what) {
    throw Error(std::string(what) + " is cut short: needs bytes " + std::to_string(offset) + ".." +
                std::to_string(offset + length) + " of " + std::to_string(size));
}

void throwTooLarge(std::uint64_t value, std::size_t width, const char* what) {
    throw Error(std::string(what) + ": the value " + std::to_string(value) + " does not fit in " +
                std::to_string(width) + " bytes");
}

}  // namespace jet
