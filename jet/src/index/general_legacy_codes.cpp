/*
 * Turns embedded text tables, one line a character, into sort codes looked up by character.
 * Building a table parses the 256 base lines at once and derives the quick ASCII lookup from them,
 * but only finds where each block of 256 extended lines lies. A block is parsed when a character
 * in it is first asked for, so a malformed extended line throws at that lookup, while a bad base
 * line or a missing line throws during construction. The table keeps views into the extended text,
 * which must therefore outlive it.
 */
#include "index/general_legacy_codes.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "jet/database.h"

namespace jet {

// The tables index_codes_genleg.txt (U+0000..U+00FF) and index_codes_ext_genleg.txt (the rest
// of the plane but the surrogates) of Jackcess, and index_codes_gen.txt and
// index_codes_ext_gen.txt for General, embedded at build time: one line a character, a kind
// letter then comma-separated hex fields.
extern const char kIndexCodes_genleg[];
extern const std::size_t kIndexCodes_genleg_size;
extern const char kIndexCodes_ext_genleg[];
extern const std::size_t kIndexCodes_ext_genleg_size;
extern const char kIndexCodes_gen[];
extern const std::size_t kIndexCodes_gen_size;
extern const char kIndexCodes_ext_gen[];
extern const std::size_t kIndexCodes_ext_gen_size;

namespace {

constexpr std::size_t kBaseCount = 0x100;
// Surrogates have no lines, so U+E000 follows U+D7FF directly: 65536 - 256 - 2048 = 63232 lines,
// or 247 blocks of 256.
constexpr std::size_t kExtendedCount = 0x10000 - 0x100 - 0x800;

// Quotes the whole line, which is why the helpers below take `line` beside the piece they read.
[[noreturn]] void badTable(std::string_view line) {
    throw Error("an index code table has a bad line: " + std::string(line));
}

// Hex digits to bytes; an odd count lacks its leading zero.
std::vector<std::uint8_t> bytesOf(std::string_view hex, std::string_view line) {
    // "102" becomes "0102" and so the bytes 01 02; empty text gives no bytes.
    std::string digits = hex.size() % 2 ? "0" + std::string(hex) : std::string(hex);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::uint8_t value = 0;
        for (const char d : digits.substr(i, 2)) {
            const int nibble = d >= '0' && d <= '9'   ? d - '0'
                               : d >= 'A' && d <= 'F' ? d - 'A' + 10
                               : d >= 'a' && d <= 'f' ? d - 'a' + 10
                                                      : -1;
            if (nibble < 0) badTable(line);
            value = static_cast<std::uint8_t>(value * 16 + nibble);
        }
        out.push_back(value);
    }
    return out;
}

template <std::size_t Capacity>
void setBytes(CodeBytes<Capacity>& to, std::string_view hex, std::string_view line) {
    const std::vector<std::uint8_t> bytes = bytesOf(hex, line);
    // Must come before the construction: CodeBytes copies without checking its capacity and would
    // write past its array.
    if (bytes.size() > Capacity) badTable(line);
    to = CodeBytes<Capacity>(bytes);
}

// Empty fields are kept: "0E,,1" gives three fields, the middle one empty, and empty text gives
// one empty field.
std::vector<std::string_view> fieldsOf(std::string_view rest) {
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t comma = rest.find(',');
        fields.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        rest.remove_prefix(comma + 1);
    }
}

GeneralLegacyCode parseLine(std::string_view line) {
    using Kind = GeneralLegacyCode::Kind;
    if (line.empty()) badTable(line);
    const auto fields = fieldsOf(line.substr(1));
    const auto required = [&](std::size_t count) {
        if (fields.size() != count) badTable(line);
        for (std::size_t i = 0; i < count; ++i) {
            if (fields[i].empty()) badTable(line);
        }
    };
    GeneralLegacyCode code;
    switch (line[0]) {
        case 'S':
            required(1);
            code.kind = Kind::Simple;
            setBytes(code.inlineBytes, fields[0], line);
            break;
        case 'I':
            required(2);
            code.kind = Kind::International;
            setBytes(code.inlineBytes, fields[0], line);
            setBytes(code.extraBytes, fields[1], line);
            break;
        case 'U':
            required(1);
            code.kind = Kind::Unprintable;
            if (fields[0].size() > 2) badTable(line);
            // One or two digits make exactly one byte, and `required` has ruled out an empty
            // field, so `front` has something to return.
            code.unprintable = bytesOf(fields[0], line).front();
            break;
        case 'P':
            required(1);
            code.kind = Kind::ExtraModifier;
            break;
        case 'Z':
            // Inline bytes, optional extra bytes, and "1" for the mark 2 (else 3).
            if (fields.size() != 3 || fields[0].empty()) badTable(line);
            code.kind = Kind::InternationalMarked;
            setBytes(code.inlineBytes, fields[0], line);
            // An empty field leaves `extraBytes` empty, which key building takes as no extra
            // bytes.
            setBytes(code.extraBytes, fields[1], line);
            code.mark = fields[2] == "1" ? 0x02 : 0x03;
            break;
        case 'X':
            code.kind = Kind::Ignored;
            break;
        default:
            badTable(line);
    }
    return code;
}

// Reads exactly `count` lines, each ended by a newline, the last one too. Text after them is
// ignored.
void parseTable(std::string_view text, std::size_t count, std::vector<GeneralLegacyCode>& out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) throw Error("an index code table is short");
        out.push_back(parseLine(text.substr(0, end)));
        text.remove_prefix(end + 1);
    }
}

}  // namespace

GeneralLegacyCodes::GeneralLegacyCodes(std::string_view base, std::string_view extended) {
    base_.reserve(kBaseCount);
    parseTable(base, kBaseCount, base_);
    // An entry left empty makes `simpleAscii` answer nullptr, so U+0000 and characters with other
    // or longer codes go through `of` instead.
    for (char16_t c = 1; c < 0x80; ++c) {
        const GeneralLegacyCode& code = base_[c];
        if (code.kind == GeneralLegacyCode::Kind::Simple && !code.inlineBytes.empty() &&
            code.inlineBytes.size() <= 2) {
            simpleAscii_[c] = CodeBytes<2>({code.inlineBytes.begin(), code.inlineBytes.size()});
        }
    }
    // Where each block's lines are: found in one pass, read when asked for.
    static_assert(kExtendedCount % kBlock == 0);
    for (std::size_t line = 0; line < kExtendedCount; line += kBlock) {
        std::size_t end = 0;
        for (std::size_t i = 0; i < kBlock; ++i, ++end) {
            // `end` steps past each newline found, so after 256 rounds it lies just beyond the
            // last one. The block's text thus keeps its final newline, which `parseTable` needs.
            end = extended.find('\n', end);
            if (end == std::string_view::npos) throw Error("an index code table is short");
        }
        blockTexts_.push_back(extended.substr(0, end));
        extended.remove_prefix(end);
    }
    blockRead_ = std::make_unique<std::once_flag[]>(blockTexts_.size());
    // Sized once, here: threads can then fill different blocks without the outer vector moving,
    // and pointers that `block` returned stay good.
    blocks_.resize(blockTexts_.size());
}

const GeneralLegacyCode* GeneralLegacyCodes::block(std::size_t number) const {
    // Concurrent callers for one block wait for a single parse. If that throws, the flag stays
    // unset and `blocks_` untouched, so the next call tries again. `of` passes 0 to 246; U+E000,
    // for example, has index 0xD700 and falls in block 215.
    std::call_once(blockRead_[number], [this, number] {
        std::vector<GeneralLegacyCode> codes;
        codes.reserve(kBlock);
        parseTable(blockTexts_[number], kBlock, codes);
        blocks_[number] = std::move(codes);
    });
    return blocks_[number].data();
}

const GeneralLegacyCodes& generalLegacyCodes() {
    // Built on the first call, once even among threads, and shared from then on.
    static const GeneralLegacyCodes table({kIndexCodes_genleg, kIndexCodes_genleg_size},
                                          {kIndexCodes_ext_genleg, kIndexCodes_ext_genleg_size});
    return table;
}

const GeneralLegacyCodes& generalCodes() {
    static const GeneralLegacyCodes table({kIndexCodes_gen, kIndexCodes_gen_size},
                                          {kIndexCodes_ext_gen, kIndexCodes_ext_gen_size});
    return table;
}

}  // namespace jet
