#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "table/table_definition.h"

namespace jet {

// The key bytes of one row in one index, as Access writes them into index entries (without
// the row pointer): per key column a flag byte (0x7F a value, 0x00 NULL; descending 0x80 and
// 0xFF) and the value's code, descending codes inverted (a GUID's segment mark aside). Codes
// are known exactly for yes/no, byte, integer, long, currency, single, double, date and GUID
// values; for text of ASCII but NUL and U+001A under General 97 (Access 97 files); for ascending
// text under General Legacy (1033, version 0) of every character its table gives (not
// U+0000, surrogates, nor the combining marks and modifier letters the table gives as
// modifiers of extra bytes), and likewise under General (1033, version 1) from its own table;
// and for ascending text of printable ASCII and U+0003
// under Chinese PRC (2052, version 0), whose ASCII codes are those of General Legacy. Error
// naming the index for anything else.
std::vector<std::uint8_t> encodeIndexKey(const FormatLayout& layout, const TableDefinition& table,
                                         const RealIndexDefinition& index,
                                         const std::vector<Value>& row,
                                         const std::string& indexName);
// The same into `key`, whose buffer is reused: for the keys of many rows.
void encodeIndexKeyInto(const FormatLayout& layout, const TableDefinition& table,
                        const RealIndexDefinition& index, const std::vector<Value>& row,
                        const std::string& indexName, std::vector<std::uint8_t>& key);

// Text under General Legacy as Jet 4 codes it, the part after the flag byte: the inline codes,
// 0x01, then the international, marks and unprintable sections where characters need them, and
// 0x00. Characters the table ignores add nothing. Nullopt for U+0000, surrogates and those
// modifiers, and where a section's count follows a letter that sorts as two whose places are not
// known. Trailing blanks do not count.
std::optional<std::vector<std::uint8_t>> generalLegacyTextKey(const std::u16string& text);

// The same as ACE (Access 2007 and later) codes it: ß counts as two letters.
std::optional<std::vector<std::uint8_t>> aceGeneralLegacyTextKey(const std::u16string& text);

// Text under General (1033, version 1), the same way with its own codes.
std::optional<std::vector<std::uint8_t>> generalTextKey(const std::u16string& text);

// Text under General 97 (Access 97 files), the same way.
std::optional<std::vector<std::uint8_t>> general97TextKey(const std::u16string& text);

}  // namespace jet
