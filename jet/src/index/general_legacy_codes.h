#pragma once

#include <cstdint>
#include <vector>

namespace jet {

// How one character enters a General Legacy text key (sort order 1033, version 0).
struct GeneralLegacyCode {
    enum class Kind : std::uint8_t {
        Simple,               // inline bytes only
        International,        // inline bytes, and extra bytes in the international section
        Unprintable,          // no inline bytes; a code in the unprintable section
        ExtraModifier,        // no inline bytes; added to the last extra byte
        InternationalMarked,  // inline bytes, perhaps extra bytes, and a 2-bit mark
        Ignored,              // contributes nothing
    };
    Kind kind = Kind::Ignored;
    std::vector<std::uint8_t> inlineBytes;
    std::vector<std::uint8_t> extraBytes;
    std::uint8_t unprintable = 0;
    std::uint8_t mark = 0;
};

// The code of a character of the Basic Multilingual Plane; nullptr for surrogate halves, whose
// codes the tables do not give.
const GeneralLegacyCode* generalLegacyCode(char16_t c);

// The same under General (1033, version 1, the default of Access 2010 and later): keys are made
// the same way from tables of their own.
const GeneralLegacyCode* generalCode(char16_t c);

}  // namespace jet
