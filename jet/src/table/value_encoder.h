#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/layout.h"
#include "table/table_definition.h"

namespace jet {

// A column's new value as it goes into a row: the stored bytes, or NULL. Yes/no values live
// in the null mask only, so `present` carries them. While `longValue` is set, `bytes` are a
// memo's or OLE value's data alone: the writer decides where they go (the row or LVAL pages).
struct EncodedValue {
    bool present = false;
    std::vector<std::uint8_t> bytes;
    bool longValue = false;
};

// Turns values into stored bytes for one table's columns. Refuses, with an Error naming the
// column, a value of the wrong type, text longer than the column holds, and columns
// the engine does not write (autonumbers, binary, numeric, attachments).
class ValueEncoder {
  public:
    ValueEncoder(const FormatLayout& layout, int codePage);

    // Into `out`, its buffer reused.
    void encode(const ColumnDefinition& column, const Value& value, EncodedValue& out) const;

  private:
    void encodeText(const ColumnDefinition& column, const std::u16string& text,
                    std::vector<std::uint8_t>& out) const;
    std::vector<std::uint8_t> toCodePage(const ColumnDefinition& column,
                                         const std::u16string& text) const;
    std::string where(const ColumnDefinition& column) const;

    const FormatLayout& layout_;
    int codePage_;
};

// Jet 4 text as Access stores it: one byte a character behind 0xFF 0xFE when the column allows
// compression and the text is 3 to 1024 characters, all U+0001..U+00FF; else UCS-2LE.
std::vector<std::uint8_t> encodeJet4Text(const std::u16string& text, bool compressible);
// The same appended to `out`.
void appendJet4Text(const std::u16string& text, bool compressible, std::vector<std::uint8_t>& out);

}  // namespace jet
