#pragma once

#include <string>
#include <vector>

#include "table/catalog.h"

namespace jet {

// The links of complex columns (attachments, multi-value and version history, Access 2007 and
// later). MSysComplexColumns names, for each, its table and the hidden table that holds its
// values, one row a value, whose column "_" and the complex column's name gives the id the
// table's row holds in that column. `tables`: every table of the catalog, system ones too.
// Faults: a complex column MSysComplexColumns does not list, a hidden table or link column that
// is not there, a hidden row whose id no row of the table holds.
std::vector<std::string> checkComplexLinks(const DatabaseContext& context,
                                           const std::vector<CatalogEntry>& tables);

}  // namespace jet
