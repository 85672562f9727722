#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "format/layout.h"
#include "io/pager.h"
#include "table/table_definition.h"

namespace jet {

// Structural faults of a file, each saying what is wrong and where; empty when sound.
// Looks at, for every table: its usage maps against its pages, every data page's layout and
// free space, every row, moved rows and their pointers (each moved row reached exactly once),
// the row count, every memo and OLE value's long-value rows (live, holding its whole length, no
// loop, no row shared by two values, their pages not marked free), and every index: leaf entries in
// strictly increasing order, each naming a live row, every row named once.
struct CheckedTable {
    std::string name;
    const TableDefinition* definition = nullptr;
    // Decodes a row's stored bytes into the vector given, for comparing index keys with rows:
    // the values of the columns index keys are made of at least.
    std::function<void(Bytes, std::vector<Value>&)> decodeRow;
};

// Index entries' keys are compared with their rows' values where the key codes are known
// (see index_keys.h). What is odd but harmless goes to `notes` when given: a table definition's
// row count that differs from the live rows (Access corrects it when it compacts the file, and
// changes it by one a row as this engine does).
std::vector<std::string> checkTables(Pager& pager, const FormatLayout& layout,
                                     const std::vector<CheckedTable>& tables,
                                     std::vector<std::string>* notes = nullptr);

}  // namespace jet
