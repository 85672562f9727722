#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "table/row_codec.h"
#include "table/value_encoder.h"

namespace jet {

struct EncodedChange {
    const ColumnDefinition* column = nullptr;
    EncodedValue value;
};

// Rebuilds stored rows of one table with some columns' values replaced. Every other byte comes
// from the row itself: the fixed area (deleted columns' bytes included), the other variable
// columns' data and their null bits. A row that predates a column grows to hold it. The new row
// is padded to `minimumSize` where the format allows (Jet 4), so that it can stay in place.
// Its buffers are kept from row to row: a fill rebuilds one row after another.
class RowRebuilder {
  public:
    RowRebuilder(const FormatLayout& layout, const TableDefinition& table)
        : layout_(layout), table_(table) {}

    // The new row, valid until the next call.
    Bytes rebuild(Bytes stored, std::span<const EncodedChange> changes, std::size_t minimumSize);

  private:
    // The change a fill makes to each row: one variable column of a Jet 4 row that already
    // holds it, replaced. Built straight from the stored bytes, the same row the general path
    // builds; false, with nothing built, when the change is not of that kind.
    bool replaceOneVariable(Bytes stored, const EncodedChange& change, std::size_t minimumSize);
    void split(Bytes stored);
    void joinJet4(std::size_t minimumSize);
    void joinJet3();
    // The new row, refused when no data page can take it.
    Bytes checkedSize() const;

    const FormatLayout& layout_;
    const TableDefinition& table_;
    bool hasVarTable_ = false;
    RowLayout parsed_;
    int columnCount_ = 0;
    std::vector<std::uint8_t> fixed_;  // the fixed area
    std::vector<Bytes> vars_;          // by variable table index
    std::vector<std::uint8_t> nullMask_;
    std::vector<std::size_t> offsets_;
    std::vector<std::uint8_t> out_;
};

// The longest row a data page takes.
std::size_t maxRowSize(const FormatLayout& layout);

}  // namespace jet
