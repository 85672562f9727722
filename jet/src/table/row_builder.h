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

// Rebuilds a stored row with some columns' values replaced. Every other byte comes from the
// row itself: the fixed area (deleted columns' bytes included), the other variable columns'
// data and their null bits. A row that predates a column grows to hold it. The new row is
// padded to `minimumSize` where the format allows (Jet 4), so that it can stay in place.
std::vector<std::uint8_t> rebuildRow(const FormatLayout& layout, const TableDefinition& table,
                                     Bytes stored, std::span<const EncodedChange> changes,
                                     std::size_t minimumSize);

// The longest row a data page takes.
std::size_t maxRowSize(const FormatLayout& layout);

}  // namespace jet
