#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace jet {

// A code's few bytes, held in place: the tables hold a code for every character of the plane.
template <std::size_t Capacity>
class CodeBytes {
  public:
    CodeBytes() = default;
    // `bytes` holds at most Capacity.
    explicit CodeBytes(std::span<const std::uint8_t> bytes)
        : count_(static_cast<std::uint8_t>(bytes.size())) {
        for (std::size_t i = 0; i < bytes.size(); ++i) stored_[i] = bytes[i];
    }
    const std::uint8_t* data() const { return stored_.data(); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + count_; }

  private:
    std::array<std::uint8_t, Capacity> stored_{};
    std::uint8_t count_ = 0;
};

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
    CodeBytes<8> inlineBytes;
    CodeBytes<4> extraBytes;
    std::uint8_t unprintable = 0;
    std::uint8_t mark = 0;
};

// A code table: a code for each character of the Basic Multilingual Plane but the surrogate
// halves, whose codes the tables do not give. The characters past U+00FF are read from their
// table a block of 256 at a time, when one of the block is first asked for: a fill's keys need
// a few blocks of the 247.
class GeneralLegacyCodes {
  public:
    // The tables' texts, one line a character: `base` of U+0000..U+00FF, `extended` of the rest.
    GeneralLegacyCodes(std::string_view base, std::string_view extended);
    // nullptr for a surrogate half. Inline: asked for every character of every key.
    const GeneralLegacyCode* of(char16_t c) const {
        if (c < kBlock) return &base_[c];
        if (c >= 0xD800 && c <= 0xDFFF) return nullptr;
        const std::size_t index = std::size_t(c < 0xE000 ? c : c - 0x800) - kBlock;
        return &block(index / kBlock)[index % kBlock];
    }
    // The inline bytes of an ASCII character but U+0000 that has only those, one or two of
    // them; nullptr for any other character.
    const CodeBytes<2>* simpleAscii(char16_t c) const {
        return c < 0x80 && !simpleAscii_[c].empty() ? &simpleAscii_[c] : nullptr;
    }

  private:
    static constexpr std::size_t kBlock = 0x100;
    const GeneralLegacyCode* block(std::size_t number) const;

    std::vector<GeneralLegacyCode> base_;
    std::array<CodeBytes<2>, 0x80> simpleAscii_{};
    std::vector<std::string_view> blockTexts_;  // the extended table's lines, by block
    mutable std::unique_ptr<std::once_flag[]> blockRead_;
    mutable std::vector<std::vector<GeneralLegacyCode>> blocks_;
};

// General Legacy's codes (1033, version 0).
const GeneralLegacyCodes& generalLegacyCodes();

// General's (1033, version 1, the default of Access 2010 and later): keys are made the same way
// from tables of their own.
const GeneralLegacyCodes& generalCodes();

}  // namespace jet
