/*
 * Takes a calculated column's stored bytes apart in two steps: `unwrapCalculatedValue` strips the
 * header and padding, and `calculatedDecimalDigits` turns a decimal value's own layout into
 * digits.
 */
#include "table/calculated_value.h"

#include <algorithm>

#include "table/row_codec.h"

namespace jet {
namespace {

constexpr std::size_t kLengthOffset = 16;
constexpr std::size_t kValueOffset = kLengthOffset + 4;

}  // namespace

Bytes unwrapCalculatedValue(Bytes stored, const std::string& column) {
    if (stored.size() < kValueOffset) {
        throw Error("column " + column + " holds a calculated value of " +
                    std::to_string(stored.size()) + " bytes, shorter than its header");
    }
    const std::size_t length = readU32(stored, kLengthOffset, "a calculated value");
    // Access pads the value to the column's length; a length beyond it is cut there.
    return stored.subspan(kValueOffset, std::min(length, stored.size() - kValueOffset));
}

std::string calculatedDecimalDigits(Bytes value, const std::string& column) {
    const char* what = "a calculated decimal value";
    if (value.size() < 4) {
        throw Error("column " + column + " holds a calculated decimal value of " +
                    std::to_string(value.size()) + " bytes");
    }
    const std::size_t length = readU16(value, 0, what);
    const std::size_t available = value.size() - 2;
    // A zero length falls back to the bytes present after the length field.
    const std::size_t counted = length > 0 ? length : available;  // scale, sign, magnitude
    // Only whole 4-byte words count, up to 16 bytes: a count of 14 leaves 12, read as one 4-byte
    // word and one 8-byte word.
    const std::size_t magnitudeBytes =
        counted < 2 ? 0 : std::min<std::size_t>((counted - 2) / 4 * 4, 16);
    const int scale = readU8(value, 2, what);
    const bool negative = readU8(value, 3, what) != 0;
    const Bytes magnitude = slice(value, 4, magnitudeBytes, what);
    unsigned __int128 result = 0;
    std::size_t at = 0;
    const auto take = [&](std::size_t width) {
        // Runs from the word's last byte to its first, since the bytes are little-endian, while
        // earlier words move up into the higher bits.
        for (std::size_t b = width; b-- > 0;) result = (result << 8) | magnitude[at + b];
        at += width;
    };
    if (magnitudeBytes % 8 != 0) take(4);
    while (at < magnitudeBytes) take(8);
    return decimalDigits(result, scale, negative);
}

}  // namespace jet
