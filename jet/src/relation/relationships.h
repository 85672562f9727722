#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

struct DatabaseContext;

// A relationship between two tables, as MSysRelationships lists it: the columns of `table` refer
// to those of `referencedTable`, pair by pair.
struct Relationship {
    std::string name;
    std::uint32_t flags = 0;  // grbit
    std::string table;        // szObject
    std::vector<std::string> columns;
    std::string referencedTable;  // szReferencedObject
    std::vector<std::string> referencedColumns;

    // Referential integrity: every referring value (unless all NULL) names a referenced row.
    bool enforced() const { return (flags & 0x00000002) == 0; }
    bool cascadesUpdates() const { return (flags & 0x00000100) != 0; }
    bool cascadesDeletes() const { return (flags & 0x00001000) != 0; }
    bool nullsOnDelete() const { return (flags & 0x00002000) != 0; }
};

// Every relationship of the file, its columns in their order; none when the file has no
// MSysRelationships. Error when its rows cannot be read or do not fit together.
std::vector<Relationship> readRelationships(const DatabaseContext& context);

}  // namespace jet
