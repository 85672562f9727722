#include "encoding/initials.h"

#include <cstdint>
#include <cstring>

namespace encoding {
namespace {

constexpr unsigned kHighByte = 0xA0;

// The letter of every pair of high bytes b1 b2, at b1 << 8 | b2, and 0 where no range holds
// its code. Built from the rows in order, first match winning, so a lookup gives what a scan of
// InitialRanges gives.
constexpr std::array<char, 65536> buildLetterByPair() {
    std::array<char, 65536> letters{};
    for (unsigned b1 = kHighByte; b1 < 256; ++b1) {
        for (unsigned b2 = kHighByte; b2 < 256; ++b2) {
            const int code = static_cast<int>((b1 - kHighByte) * 100 + (b2 - kHighByte));
            for (std::size_t row = 0; row < InitialRanges.size(); ++row) {
                if (InitialRanges[row].Low <= code && code <= InitialRanges[row].High) {
                    letters[b1 << 8 | b2] = static_cast<char>('A' + row);
                    break;
                }
            }
        }
    }
    return letters;
}

constexpr std::array<char, 65536> kLetterByPair = buildLetterByPair();

// True when none of the eight bytes has its top bit set; such bytes are all low bytes.
inline bool eightAsciiBytes(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// Writes the initials of [in, end) to out, which has room for end - in bytes, and returns the
// end of what it wrote.
char* convert(const unsigned char* in, const unsigned char* end, char* out) {
    while (end - in >= 2) {
        const unsigned b1 = in[0];
        const unsigned b2 = in[1];
        if (b1 >= kHighByte && b2 >= kHighByte) {
            const char letter = kLetterByPair[b1 << 8 | b2];
            *out = letter;
            out += letter != 0;
            in += 2;
        } else if (b1 < 0x80 && end - in >= 8 && eightAsciiBytes(in)) {
            std::memcpy(out, in, 8);
            in += 8;
            out += 8;
        } else {
            *out++ = static_cast<char>(b1);
            in += 1;
        }
    }
    // A last byte alone stands before the end of the text, so it is copied.
    if (in < end) *out++ = static_cast<char>(*in);
    return out;
}

}  // namespace

std::string GetInitials(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // Short texts are converted on the stack so that a short result needs no allocation.
    char local[256];
    if (text.size() <= sizeof local) {
        return std::string(local, convert(in, in + text.size(), local));
    }
    std::string result(text.size(), '\0');
    result.resize(
        static_cast<std::size_t>(convert(in, in + text.size(), result.data()) - result.data()));
    return result;
}

}  // namespace encoding
