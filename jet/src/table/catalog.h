#pragma once

#include <string>
#include <vector>

#include "table/table_impl.h"

namespace jet {

struct CatalogEntry {
    std::string name;  // UTF-8
    std::uint32_t definitionPage = 0;
    Binary properties{};            // LvProp: the table's and its columns' properties
    std::string propertiesFault{};  // why they could not be read, if so
    bool system = false;            // one of Access's own (MSys…, hidden complex values)
};

// The user tables listed in MSysObjects (whose definition is on page 2), in catalog order:
// objects of type 1 that are not system objects.
std::vector<CatalogEntry> readCatalog(const DatabaseContext& context);
// Every table listed there, system ones too.
std::vector<CatalogEntry> readEveryTable(const DatabaseContext& context);

// The definition page of the table of this name, system tables included; nullopt when MSysObjects
// lists none.
std::optional<std::uint32_t> tableDefinitionPage(const DatabaseContext& context,
                                                 std::u16string_view name);

}  // namespace jet
