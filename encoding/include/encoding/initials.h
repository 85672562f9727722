#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace encoding {

// One letter's span of GB2312 area/position codes, both ends inclusive.
struct InitialRange {
    std::int32_t Low;
    std::int32_t High;
};

// Row r stands for the letter 'A' + r. I, U and V keep their rows with an empty range
// (Low 9999, High 0) so that a row's index alone names its letter.
inline constexpr std::array<InitialRange, 26> InitialRanges = {{
    {1601, 1636},  // A
    {1637, 1832},  // B
    {1833, 2077},  // C
    {2078, 2273},  // D
    {2274, 2301},  // E
    {2302, 2432},  // F
    {2433, 2593},  // G
    {2594, 2786},  // H
    {9999, 0},     // I
    {2787, 3105},  // J
    {3106, 3211},  // K
    {3212, 3471},  // L
    {3472, 3634},  // M
    {3635, 3721},  // N
    {3722, 3729},  // O
    {3730, 3857},  // P
    {3858, 4026},  // Q
    {4027, 4085},  // R
    {4086, 4389},  // S
    {4390, 4557},  // T
    {9999, 0},     // U
    {9999, 0},     // V
    {4558, 4683},  // W
    {4684, 4924},  // X
    {4925, 5248},  // Y
    {5249, 5589},  // Z
}};

namespace detail {

// The letter of every pair of high bytes b1 b2, at b2 << 8 | b1 (the pair read as a
// little-endian word), and 0 where no range holds its code; built from InitialRanges in row
// order, first match winning.
extern const std::array<char, 65536> kLetterByPair;

// Where a conversion stands: the next byte to read and the next byte to write.
struct Converted {
    const unsigned char* in;
    char* out;
};

// Converts step by step while a step starts before stop, which lies before the end of the
// text: a step may take the byte at stop as a pair's second byte. Writes no more bytes than it
// reads.
inline Converted convertSteps(const unsigned char* in, const unsigned char* stop, char* out) {
    constexpr unsigned kHighByte = 0xA0;
    while (in < stop) {
        // Both bytes at once: a test of the word's halves, the word itself the table index, its
        // low half the byte copied.
        const unsigned word = in[0] | in[1] << 8;
        if ((word & 0xFF) >= kHighByte && word >= kHighByte << 8) {
            const char letter = kLetterByPair[word];
            *out = letter;
            out += letter != 0;
            in += 2;
        } else {
            *out++ = static_cast<char>(word);
            ++in;
        }
    }
    return {in, out};
}

// Writes the initials of [in, end) to out, which has room for end - in bytes, and returns the
// end of what it wrote.
inline char* convertInitials(const unsigned char* in, const unsigned char* end, char* out) {
    if (end - in >= 2) {
        const Converted done = convertSteps(in, end - 1, out);
        in = done.in;
        out = done.out;
    }
    // A last byte alone stands before the end of the text, so it is copied.
    if (in < end) *out++ = static_cast<char>(*in);
    return out;
}

}  // namespace detail

// Code-page-936 bytes in, their first-letter pinyin code out. Bytes below 0xA0 pass through;
// a pair of bytes of 0xA0 or above becomes the letter of the range holding its area/position
// code, or nothing when no range holds it. Never fails. Inline, since it runs once per record
// on short texts, where the call itself would cost as much as the conversion.
inline std::string GetInitials(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = in + text.size();
    // Converted in place, in the result's own inline buffer of 15 bytes (that many in every
    // standard library) for as long as what is left might fit there: a short result then needs
    // no allocation and no copy. One string on every path, so that it is built in the caller's
    // place; a short string returned by moving costs a copy call, as much as a conversion.
    std::string result(15, '\0');
    char* out = result.data();
    for (;;) {
        const auto written = static_cast<std::size_t>(out - result.data());
        const std::size_t room = result.size() - written;
        const auto left = static_cast<std::size_t>(end - in);
        if (left <= room) {
            out = detail::convertInitials(in, end, out);
            break;
        }
        if (room < 2) {
            // Room for all that is left, so the result grows at most once.
            result.resize(written + left);
            out = result.data() + written;
            continue;
        }
        // Steps that read at most room bytes write at most that many.
        const detail::Converted done = detail::convertSteps(in, in + room - 1, out);
        in = done.in;
        out = done.out;
    }
    result.resize(static_cast<std::size_t>(out - result.data()));
    return result;
}

}  // namespace encoding
