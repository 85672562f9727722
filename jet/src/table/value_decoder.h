#pragma once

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
    // The same into `into`, reusing the buffer of text it already holds.
    void decodeInto(const RowLayout& row, const ColumnDefinition& column, Value& into);

  private:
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
