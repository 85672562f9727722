#pragma once

#include <string>

#include "format/bytes.h"

namespace jet {

// Access 2010 and later store a calculated column's value behind a header: 16 bytes, the
// value's length (4 bytes), the value as its type stores it, then padding. Error naming
// `column` when the header is cut short.
Bytes unwrapCalculatedValue(Bytes stored, const std::string& column);

// The digits of a calculated decimal value: a 2-byte length (the bytes after it), the scale,
// a sign byte, then up to 16 bytes of magnitude: a leading 4-byte word when they are not a
// multiple of 8, then 8-byte words, each little-endian and the most significant first.
std::string calculatedDecimalDigits(Bytes value, const std::string& column);

}  // namespace jet
