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

// Code-page-936 bytes in, their first-letter pinyin code out. Bytes below 0xA0 pass through;
// a pair of bytes of 0xA0 or above becomes the letter of the range holding its area/position
// code, or nothing when no range holds it. Never fails.
std::string GetInitials(std::string_view text);

}  // namespace encoding
