#pragma once

#include <span>
#include <vector>

#include "io/pager.h"
#include "table/row_codec.h"
#include "table/text_codec.h"

namespace jet {

// Turns the stored bytes of columns into typed values.
class ValueDecoder {
  public:
    ValueDecoder(Pager& pager, const FormatLayout& layout, TextCodec& text)
        : pager_(pager), layout_(layout), text_(text) {}

    Value decode(const RowLayout& row, const ColumnDefinition& column);
    // Every column of the row into `values`, one for each column, reusing their buffers. One
    // call a row: a scan decodes every column of every row, and a call for each would cost
    // about what decoding one does.
    void decodeRowInto(const RowLayout& row, const std::vector<ColumnDefinition>& columns,
                       std::vector<Value>& values);
    // The same for the columns at `positions` only; the others keep what they hold (NULL when
    // `values` grows to the columns).
    void decodeColumnsInto(const RowLayout& row, const std::vector<ColumnDefinition>& columns,
                           std::span<const std::size_t> positions, std::vector<Value>& values);

  private:
    // Into `into`, reusing the buffer of text it already holds. Inline, defined in
    // value_decoder.cpp, for decode, decodeRowInto and decodeColumnsInto.
    inline void decodeFieldInto(const RowLayout& row, const ColumnDefinition& column, Value& into);
    Value decodeStored(const Column& column, Bytes bytes);
    // Inline, defined in value_decoder.cpp, which alone calls it.
    inline void decodeStoredInto(const Column& column, Bytes bytes, Value& into);
    void decodeLargeInto(const Column& column, Bytes bytes, Value& into);
    Value decodeCalculated(const RowLayout& row, const ColumnDefinition& column);

    Pager& pager_;
    const FormatLayout& layout_;
    TextCodec& text_;
};

}  // namespace jet
