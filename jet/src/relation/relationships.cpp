/*
 * Reads the MSysRelationships table and builds one relationship from each group of rows that share
 * a name. Each row gives one pair of columns; the rows are gathered by name first, then checked
 * against each other and put in order by their position. Any disagreement is an Error, which
 * readRelationships rethrows with the table's name in front.
 */
#include "relation/relationships.h"

#include <map>

#include "jet/value_text.h"
#include "table/catalog.h"
#include "table/table_impl.h"

namespace jet {
namespace {

// One row of MSysRelationships: one column pair of a relationship.
struct ColumnPair {
    std::int32_t flags = 0, count = 0, position = 0;
    std::string table, column, referencedTable, referencedColumn;
};

class RowReader {
  public:
    explicit RowReader(Table& table) : table_(table) {}

    // A column that is not found is an Error here, so the positions used during the scan are
    // valid.
    int column(const char* name) const {
        const std::optional<int> found = table_.findColumn(name);
        if (!found) throw Error(std::string("it has no column ") + name);
        return *found;
    }
    static std::string text(const std::vector<Value>& row, int at, const char* what) {
        // get_if gives null for NULL as well as for a value of another type, so both are reported
        // as not there.
        const auto* value = std::get_if<std::u16string>(&row[static_cast<std::size_t>(at)]);
        if (value == nullptr) throw Error(std::string("a row has no ") + what);
        return toUtf8(*value);
    }
    static std::int32_t number(const std::vector<Value>& row, int at, const char* what) {
        const auto* value = std::get_if<std::int32_t>(&row[static_cast<std::size_t>(at)]);
        if (value == nullptr) throw Error(std::string("a row has no ") + what);
        return *value;
    }

  private:
    Table& table_;
};

std::vector<Relationship> relationshipsOf(Table& table) {
    const RowReader reader(table);
    const int name = reader.column("szRelationship"), flags = reader.column("grbit"),
              count = reader.column("ccolumn"), position = reader.column("icolumn"),
              object = reader.column("szObject"), column = reader.column("szColumn"),
              referenced = reader.column("szReferencedObject"),
              referencedColumn = reader.column("szReferencedColumn");
    // Rows of one relationship may lie apart and in any order in the table. The map brings them
    // together and makes the result sorted by name.
    std::map<std::string, std::vector<ColumnPair>> byName;
    table.scan([&](RowId, std::vector<Value>& row) {
        byName[RowReader::text(row, name, "relationship name")].push_back(
            {RowReader::number(row, flags, "grbit"), RowReader::number(row, count, "ccolumn"),
             RowReader::number(row, position, "icolumn"), RowReader::text(row, object, "table"),
             RowReader::text(row, column, "column"),
             RowReader::text(row, referenced, "referenced table"),
             RowReader::text(row, referencedColumn, "referenced column")});
    });
    std::vector<Relationship> relationships;
    for (auto& [relationshipName, pairs] : byName) {
        // A group is created by adding a pair to it, so there is a first one. It sets the flags
        // and table names that the others must repeat.
        const ColumnPair& first = pairs.front();
        // Both column lists get their full size now, so pairs can be placed by position, whatever
        // order they were read in.
        Relationship relationship{relationshipName,      static_cast<std::uint32_t>(first.flags),
                                  first.table,           std::vector<std::string>(pairs.size()),
                                  first.referencedTable, std::vector<std::string>(pairs.size())};
        for (const ColumnPair& pair : pairs) {
            // With two rows, both must say count 2 and their positions must be 0 and 1; a second
            // row at position 0 finds its place filled and is refused. The range tests come before
            // the columns are indexed, and && stops there for a position out of range.
            const bool fits =
                pair.count == static_cast<std::int32_t>(pairs.size()) && pair.position >= 0 &&
                pair.position < pair.count && pair.table == first.table &&
                pair.referencedTable == first.referencedTable && pair.flags == first.flags &&
                relationship.columns[static_cast<std::size_t>(pair.position)].empty();
            if (!fits) throw Error("the rows of relationship " + relationshipName + " do not fit");
            relationship.columns[static_cast<std::size_t>(pair.position)] = pair.column;
            relationship.referencedColumns[static_cast<std::size_t>(pair.position)] =
                pair.referencedColumn;
        }
        relationships.push_back(std::move(relationship));
    }
    return relationships;
}

}  // namespace

std::vector<Relationship> readRelationships(const DatabaseContext& context) {
    try {
        const std::optional<std::uint32_t> page =
            tableDefinitionPage(context, u"MSysRelationships");
        // A file without this table has no relationships, which is not an error.
        if (!page) return {};
        // This table object serves just this read; the relationships returned hold their own
        // strings.
        TableImpl table(context, "MSysRelationships",
                        readTableDefinition(context.pager, context.layout, context.text, *page));
        return relationshipsOf(table);
    } catch (const Error& e) {
        // The inner messages are worded to follow this one, as in "cannot be read: it has no
        // column grbit".
        throw Error(std::string("the relationships (MSysRelationships) cannot be read: ") +
                    e.what());
    }
}

}  // namespace jet
