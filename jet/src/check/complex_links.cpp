/*
 * Checks that complex columns and the hidden tables holding their values agree, and returns what
 * does not as fault texts. Links are read from MSysComplexColumns, ids are resolved to catalog
 * entries by definition page, and the ids in a table's complex column are compared with those in
 * its hidden table. A second pass then looks for complex columns the registry never named. Tables
 * are opened afresh from the catalog entries given, and read errors become faults where they can
 * be tied to a column or to the registry.
 */
#include "check/complex_links.h"

#include <map>
#include <set>

#include "jet/value_text.h"

namespace jet {
namespace {

// An id's low 24 bits are taken as the definition page: 0x01000123 gives page 0x123.
constexpr std::uint32_t kPageOfId = 0x00FFFFFF;

// Points into the vector given, so the result lasts only as long as that vector is unchanged; null
// when no entry has that page.
const CatalogEntry* tableAt(const std::vector<CatalogEntry>& tables, std::int32_t id) {
    const std::uint32_t page = static_cast<std::uint32_t>(id) & kPageOfId;
    for (const CatalogEntry& entry : tables) {
        if (entry.definitionPage == page) return &entry;
    }
    return nullptr;
}

TableImpl open(const DatabaseContext& context, const CatalogEntry& entry) {
    return TableImpl(
        context, entry.name,
        readTableDefinition(context.pager, context.layout, context.text, entry.definitionPage),
        entry.properties, entry.propertiesFault);
}

// The hidden table's column that names the row: "_" and the complex column's name, which a
// name's 64 characters may cut short. A complex column renamed after it was made keeps its first
// name there, so failing that it is the one plain Long whose name starts with "_" (beside it the
// value's own autonumber id and the columns of its kind).
std::optional<int> linkColumn(const TableImpl& hidden, const std::string& column) {
    // Compared as UTF-16, since the limit of 64 counts those units and not UTF-8 bytes. A complex
    // column with a 64-character name gives 65 units here, and the hidden column's 64 match as its
    // prefix.
    const std::u16string wanted = fromUtf8("_" + column);
    std::optional<int> underscored;
    int underscoredCount = 0;
    for (std::size_t i = 0; i < hidden.columns().size(); ++i) {
        const Column& candidate = hidden.columns()[i];
        const std::u16string name = fromUtf8(candidate.name);
        if (name == wanted || (name.size() == 64 && wanted.rfind(name, 0) == 0)) {
            return static_cast<int>(i);
        }
        // Only remembered, not returned, because a later column may still match by name, and that
        // match wins.
        if (name.rfind(u"_", 0) == 0 && candidate.type == ColumnType::Long &&
            !candidate.autonumber) {
            underscored = static_cast<int>(i);
            ++underscoredCount;
        }
    }
    // With two or more candidates there is no telling which one names the row, so none is returned
    // and the caller reports a fault.
    if (underscoredCount == 1) return underscored;
    return std::nullopt;
}

struct Link {
    std::string column;
    std::int32_t table = 0;   // ConceptualTableID
    std::int32_t hidden = 0;  // FlatTableID
};

std::vector<Link> readLinks(const DatabaseContext& context, const CatalogEntry& registry) {
    TableImpl table = open(context, registry);
    const auto column = [&](const char* name) {
        const std::optional<int> found = table.findColumn(name);
        if (!found) throw Error(std::string("MSysComplexColumns has no column ") + name);
        return static_cast<std::size_t>(*found);
    };
    const std::size_t name = column("ColumnName");
    const std::size_t owner = column("ConceptualTableID");
    const std::size_t hidden = column("FlatTableID");
    std::vector<Link> links;
    // Links are collected before any is checked, so one incomplete row throws and no link of this
    // registry is followed.
    table.scan([&](RowId, std::vector<Value>& values) {
        const auto* text = std::get_if<std::u16string>(&values[name]);
        const auto* ownerId = std::get_if<std::int32_t>(&values[owner]);
        const auto* hiddenId = std::get_if<std::int32_t>(&values[hidden]);
        if (text == nullptr || ownerId == nullptr || hiddenId == nullptr) {
            throw Error("MSysComplexColumns holds a row without a column name or table ids");
        }
        links.push_back({toUtf8(*text), *ownerId, *hiddenId});
    });
    return links;
}

std::set<std::int32_t> idsOf(TableImpl& table, std::size_t column) {
    std::set<std::int32_t> ids;
    table.scan([&](RowId, std::vector<Value>& values) {
        // Nulls are skipped, and the set folds repeats: a hidden table has one row a value, so a
        // row with three values gives its id three times.
        if (const auto* id = std::get_if<std::int32_t>(&values[column])) ids.insert(*id);
    });
    return ids;
}

// Each step needs the one before it, so the first that fails adds its fault and ends the check of
// this link. Read errors are left to the caller, which names the table and column.
void checkLink(const DatabaseContext& context, const std::vector<CatalogEntry>& tables,
               const CatalogEntry& owner, const Link& link, std::vector<std::string>& faults) {
    const std::string name = "table " + owner.name + ": column " + link.column;
    TableImpl table = open(context, owner);
    const std::optional<int> column = table.findColumn(link.column);
    if (!column || table.columns()[static_cast<std::size_t>(*column)].type != ColumnType::Complex) {
        faults.push_back(name + ", which MSysComplexColumns lists, is not a complex column");
        return;
    }
    const CatalogEntry* hiddenEntry = tableAt(tables, link.hidden);
    if (hiddenEntry == nullptr) {
        faults.push_back(name + ": the table of its values (page " +
                         std::to_string(static_cast<std::uint32_t>(link.hidden) & kPageOfId) +
                         ") is not in the catalog");
        return;
    }
    TableImpl hidden = open(context, *hiddenEntry);
    const std::optional<int> linkAt = linkColumn(hidden, link.column);
    if (!linkAt) {
        faults.push_back(name + ": the table of its values, " + hiddenEntry->name +
                         ", has no column naming the row");
        return;
    }
    const std::set<std::int32_t> ids = idsOf(table, static_cast<std::size_t>(*column));
    std::set<std::int32_t> orphans;
    // The comparison runs one way: an id in the table with no hidden rows is no fault. With hidden
    // ids 3, 7, 9 and table ids 3, 5, the fault counts 2 ids and names 7, the lowest, as sets are
    // ordered.
    for (const std::int32_t id : idsOf(hidden, static_cast<std::size_t>(*linkAt))) {
        if (!ids.count(id)) orphans.insert(id);
    }
    if (!orphans.empty()) {
        faults.push_back(name + ": " + hiddenEntry->name + " holds values for " +
                         std::to_string(orphans.size()) + " ids no row holds (the first " +
                         std::to_string(*orphans.begin()) + ")");
    }
}

}  // namespace

std::vector<std::string> checkComplexLinks(const DatabaseContext& context,
                                           const std::vector<CatalogEntry>& tables) {
    std::vector<std::string> faults;
    // Definition page and column name of each link seen, for the second pass; the name must match
    // exactly, case included.
    std::set<std::pair<std::uint32_t, std::string>> listed;
    for (const CatalogEntry& entry : tables) {
        if (!entry.system || entry.name != "MSysComplexColumns") continue;
        try {
            for (const Link& link : readLinks(context, entry)) {
                const CatalogEntry* owner = tableAt(tables, link.table);
                // Complex columns of system tables (version history) are Access's own.
                if (owner == nullptr || owner->system) continue;
                // Recorded before the check, so a link that turns out faulty is not reported a
                // second time as unlisted.
                listed.insert({owner->definitionPage, link.column});
                // Caught for each link, so one unreadable table does not keep the other columns
                // from being checked.
                try {
                    checkLink(context, tables, *owner, link, faults);
                } catch (const Error& e) {
                    faults.push_back("table " + owner->name + ": column " + link.column + ": " +
                                     e.what());
                }
            }
        } catch (const Error& e) {
            faults.push_back(std::string("MSysComplexColumns: ") + e.what());
            // The list may be incomplete here, and the second pass would call sound columns
            // unlisted.
            return faults;
        }
    }
    for (const CatalogEntry& entry : tables) {
        if (entry.system) continue;
        try {
            const TableImpl table = open(context, entry);
            for (const Column& column : table.columns()) {
                if (column.type != ColumnType::Complex ||
                    listed.count({entry.definitionPage, column.name})) {
                    continue;
                }
                faults.push_back("table " + entry.name + ": column " + column.name +
                                 " is complex, but MSysComplexColumns does not list it");
            }
        } catch (const Error&) {
            // A definition that cannot be read is the table check's fault to report.
        }
    }
    return faults;
}

}  // namespace jet
