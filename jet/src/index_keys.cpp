/*
 * Turns one table row into the byte string an index sorts by, so that comparing two keys as
 * unsigned bytes gives the order of their values. Columns are coded one after another in the
 * index's column order: a flag byte, then the value's code, or the flag alone for null. Integers
 * have their own coder, and text goes through a character table that first has to be cleared for
 * the column's sort order. A column that cannot be coded exactly ends in an Error rather than an
 * approximate key, because an entry under a wrong key would be out of order.
 */
#include "index_keys.h"

#include <array>
#include <string_view>

namespace jet {
namespace {

// General Legacy codes of U+0020..U+007E, from the published table index_codes_genleg.txt of
// Jackcess (Apache License 2.0; see NOTICE). Letters have one code for both cases. An empty
// entry marks the characters coded only in the unprintable section (apostrophe, hyphen).
constexpr std::array<std::string_view, 95> kAsciiCodes = {
    "\x07", "\x09",     "\x0A",     "\x0C",     "\x0E",     "\x10", "\x12", "",     "\x14", "\x16",
    "\x18", "\x2C",     "\x1A",     "",         "\x1C",     "\x1E", "\x36", "\x38", "\x3A", "\x3C",
    "\x3E", "\x40",     "\x42",     "\x44",     "\x46",     "\x48", "\x20", "\x22", "\x2E", "\x30",
    "\x32", "\x24",     "\x26",     "\x4A",     "\x4C",     "\x4D", "\x4F", "\x51", "\x53", "\x55",
    "\x57", "\x59",     "\x5B",     "\x5C",     "\x5E",     "\x60", "\x62", "\x64", "\x66", "\x68",
    "\x69", "\x6B",     "\x6D",     "\x6F",     "\x71",     "\x73", "\x75", "\x76", "\x78", "\x27",
    "\x29", "\x2A",     "\x2B\x02", "\x2B\x03", "\x2B\x07", "\x4A", "\x4C", "\x4D", "\x4F", "\x51",
    "\x53", "\x55",     "\x57",     "\x59",     "\x5B",     "\x5C", "\x5E", "\x60", "\x62", "\x64",
    "\x66", "\x68",     "\x69",     "\x6B",     "\x6D",     "\x6F", "\x71", "\x73", "\x75", "\x76",
    "\x78", "\x2B\x09", "\x2B\x0B", "\x2B\x0D", "\x2B\x0F"};

// Codes in the unprintable section.
constexpr std::uint8_t kApostrophe = 0x80;
constexpr std::uint8_t kHyphen = 0x82;

// Ascending nulls sort before values (00 < 7F) and descending ones after them (FF > 80). The
// descending flags are the complements of the ascending ones.
constexpr std::uint8_t kValueFlag = 0x7F, kNullFlag = 0x00;
constexpr std::uint8_t kDescendingValueFlag = 0x80, kDescendingNullFlag = 0xFF;

// Flipping the sign bit puts negatives below positives, and writing the high byte first makes byte
// order match numeric order. As 16 bits, -1 gives 7F FF, 0 gives 80 00 and 1 gives 80 01.
template <typename T>
void appendSignFlipped(std::vector<std::uint8_t>& out, T value) {
    using Unsigned = std::make_unsigned_t<T>;
    const auto bits =
        static_cast<Unsigned>(static_cast<Unsigned>(value) ^ (Unsigned{1} << (sizeof(T) * 8 - 1)));
    for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

// generalLegacyTextKey is not told the sort order, so an order accepted here is coded with
// kAsciiCodes as it stands.
bool knownTextOrder(const SortOrder& order) {
    return order.version == 0 && (order.lcid == 1033 || order.lcid == 2052);
}

}  // namespace

// Inline codes come first, then 01, an optional section for apostrophes and hyphens, and 00. "ab"
// gives 4A 4C 01 00, while "a-b" gives 4A 4C 01 01 01 01 80 0B 06 82 00 and so sorts just after
// it. Trailing spaces are dropped, so "ab " shares the key of "ab", and an empty text gives 01 00.
std::optional<std::vector<std::uint8_t>> generalLegacyTextKey(const std::u16string& text) {
    std::size_t length = text.size();
    while (length > 0 && text[length - 1] == u' ') --length;
    std::vector<std::uint8_t> out;
    std::vector<std::pair<std::size_t, std::uint8_t>> unprintable;  // (inline count, code)
    std::size_t inlineCount = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        // Also keeps the table index below within 0 to 94. One such character refuses the whole
        // text.
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        const std::string_view code = kAsciiCodes[c - 0x20];
        if (code.empty()) {
            // Anything but an apostrophe is taken for a hyphen, which holds only while those two
            // have the table's only empty entries.
            unprintable.emplace_back(inlineCount, c == u'\'' ? kApostrophe : kHyphen);
            continue;
        }
        out.insert(out.end(), code.begin(), code.end());
        // Counts characters, not bytes: "^" adds two bytes to `out` but one here.
        ++inlineCount;
    }
    // 01 is below every inline code, so a text sorts before its own extensions: "a" before "ab".
    out.push_back(0x01);
    if (!unprintable.empty()) {
        out.insert(out.end(), {0x01, 0x01, 0x01});
        for (const auto& [before, code] : unprintable) {
            // For the hyphen in "a-b" one inline character comes before, so 7 + 4 * 1 = 11 gives
            // 80 0B.
            const std::size_t position = 0x8000 | (7 + 4 * before);
            out.push_back(static_cast<std::uint8_t>(position >> 8));
            out.push_back(static_cast<std::uint8_t>(position));
            out.push_back(0x06);
            out.push_back(code);
        }
    }
    out.push_back(0x00);
    return out;
}

std::vector<std::uint8_t> encodeIndexKey(const FormatLayout& layout, const TableDefinition& table,
                                         const RealIndexDefinition& index,
                                         const std::vector<Value>& row,
                                         const std::string& indexName) {
    std::vector<std::uint8_t> key;
    for (const auto& keyColumn : index.columns) {
        // The table's size stands for "not found". Columns are matched by number, and the position
        // found also picks the value in `row`, which must therefore follow the order of
        // table.columns.
        std::size_t position = table.columns.size();
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i].column.number == keyColumn.columnNumber) position = i;
        }
        if (position == table.columns.size() || position >= row.size()) {
            throw Error("index " + indexName + " names a column the table does not have");
        }
        const ColumnDefinition& column = table.columns[position];
        const Value& value = row[position];
        const auto refuse = [&](const std::string& why) {
            return Error("index " + indexName + " on column " + column.column.name + ": " + why +
                         "; keeping this index right is not supported, so nothing was written");
        };
        // Must come before the switch, where std::get would throw on a value not holding the
        // column's type.
        if (isNull(value)) {
            key.push_back(keyColumn.ascending ? kNullFlag : kDescendingNullFlag);
            continue;
        }
        std::vector<std::uint8_t> code;
        switch (column.column.type) {
            case ColumnType::Long:
                appendSignFlipped(code, std::get<std::int32_t>(value));
                break;
            case ColumnType::Integer:
                appendSignFlipped(code, std::get<std::int16_t>(value));
                break;
            case ColumnType::Text: {
                if (layout.format != Format::Jet4) {
                    throw refuse("text keys of Access 97 files (General 97) are not supported");
                }
                if (!knownTextOrder(column.sortOrder)) {
                    throw refuse("its sort order (" + std::to_string(column.sortOrder.lcid) +
                                 ", version " + std::to_string(column.sortOrder.version) +
                                 ") has no known key codes");
                }
                const auto text = generalLegacyTextKey(std::get<std::u16string>(value));
                if (!text) throw refuse("the text has a character whose key code is not known");
                code = *text;
                break;
            }
            default:
                throw refuse("keys of this column type are not supported");
        }
        if (!keyColumn.ascending) {
            // Complementing every byte reverses the order: Integer 1 is 7F 80 01 ascending and 80
            // 7F FE descending, flag included. The flag is added afterwards because its constants
            // are already chosen by direction.
            for (std::uint8_t& byte : code) byte = static_cast<std::uint8_t>(~byte);
        }
        key.push_back(keyColumn.ascending ? kValueFlag : kDescendingValueFlag);
        key.insert(key.end(), code.begin(), code.end());
    }
    return key;
}

}  // namespace jet
