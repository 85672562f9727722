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

// Writes the initials of [in, end) to out, which has room for end - in bytes, and returns the
// end of what it wrote.
inline char* convertInitials(const unsigned char* in, const unsigned char* end, char* out) {
    constexpr unsigned kHighByte = 0xA0;
    if (end - in >= 2) {
        // Every step starts before the last byte, so that a pair's second byte is there.
        for (const unsigned char* const last = end - 1; in < last;) {
            // Both bytes at once: a test of the word's halves, the word itself the table index.
            const unsigned word = in[0] | in[1] << 8;
            if ((word & 0xFF) >= kHighByte && word >= kHighByte << 8) {
                const char letter = kLetterByPair[word];
                *out = letter;
                out += letter != 0;
                in += 2;
            } else {
                *out++ = static_cast<char>(*in++);
            }
        }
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
    // Up to 15 bytes are converted in the result's own inline buffer, which holds that many in
    // every standard library; longer texts on the stack, then copied. A short result needs no
    // allocation, and the shortest no copy either.
    constexpr std::size_t kInline = 15;
    if (text.size() <= kInline) {
        std::string result(kInline, '\0');
        char* const end = detail::convertInitials(in, in + text.size(), result.data());
        result.resize(static_cast<std::size_t>(end - result.data()));
        return result;
    }
    char local[256];
    if (text.size() <= sizeof local) {
        return std::string(local, detail::convertInitials(in, in + text.size(), local));
    }
    std::string result(text.size(), '\0');
    char* const end = detail::convertInitials(in, in + text.size(), result.data());
    result.resize(static_cast<std::size_t>(end - result.data()));
    return result;
}

}  // namespace encoding
