/*
 * Lists tables, or finds one by name, by decoding the live rows of the catalog table whose
 * definition is on page 2. Both paths look the needed columns up by name and keep rows whose type,
 * once masked, is that of a table. The listing goes from `readTables` through `readCatalogRows` to
 * `tableOf`, which builds a full entry per table; `findTable` decodes just what it needs and stops
 * at the first match. The outer functions catch errors so that the message names the catalog.
 */
#include "table/catalog.h"

#include "page/data_page.h"

namespace jet {
namespace {

constexpr std::uint32_t kCatalogPage = 2;
constexpr std::int32_t kTableType = 1;
// Two separate bits; either one is enough to mark a table as a system one.
constexpr std::uint32_t kSystemFlags = 0x80000002;

// The reference points into `catalog`, so the definition must outlive it and any `CatalogColumns`
// built from it.
const ColumnDefinition& catalogColumn(const TableDefinition& catalog, const char* name) {
    for (const ColumnDefinition& column : catalog.columns) {
        if (column.column.name == name) return column;
    }
    throw Error(std::string("the catalog (MSysObjects) has no column ") + name);
}

template <typename T>
T valueAs(const Value& value, const char* column) {
    // Nothing is converted: a value of another type is an error. Callers that accept null must
    // test for it before calling.
    if (const T* typed = std::get_if<T>(&value)) return *typed;
    throw Error(std::string("the catalog (MSysObjects) holds an unexpected ") + column + " value");
}

// The columns of MSysObjects that name user tables.
struct CatalogColumns {
    const ColumnDefinition& id;
    const ColumnDefinition& name;
    const ColumnDefinition& type;
    const ColumnDefinition& flags;
    const ColumnDefinition* properties;  // LvProp, absent from some files
};

// The table one catalog row describes, if it describes one.
std::optional<CatalogEntry> tableOf(const DatabaseContext& context, const CatalogColumns& columns,
                                    RowId row) {
    const RowBytes bytes = locateRow(context.pager, context.layout, kCatalogPage, row);
    const RowLayout layout = parseRow(context.layout, bytes.bytes, true);
    const Value type = context.values.decode(layout, columns.type);
    // Only the low seven bits decide, so a stored 0x8001 still counts as type 1. A null type means
    // the row is passed over, not that the catalog is faulty.
    if (isNull(type) || (valueAs<std::int16_t>(type, "Type") & 0x7F) != kTableType) {
        return std::nullopt;
    }
    const Value flags = context.values.decode(layout, columns.flags);
    // Null flags mean an ordinary table. The signed value is cast before masking because the mask
    // includes the top bit.
    const bool system =
        !isNull(flags) &&
        (static_cast<std::uint32_t>(valueAs<std::int32_t>(flags, "Flags")) & kSystemFlags) != 0;
    const auto id = valueAs<std::int32_t>(context.values.decode(layout, columns.id), "Id");
    const auto name = valueAs<std::u16string>(context.values.decode(layout, columns.name), "Name");
    // The low 24 bits of the Id are the definition page: 0x01000012 gives page 0x12.
    CatalogEntry entry{toUtf8(name), static_cast<std::uint32_t>(id) & 0x00FFFFFF, {}, {}, system};
    if (columns.properties != nullptr) {
        // Only writes need them: a fault here refuses writes, not reads.
        try {
            const Value blob = context.values.decode(layout, *columns.properties);
            // A null value leaves both `properties` and `propertiesFault` empty, which sets a
            // table without properties apart from one whose properties could not be read.
            if (const auto* bytes = std::get_if<Binary>(&blob)) entry.properties = *bytes;
        } catch (const Error& e) {
            entry.propertiesFault = e.what();
        }
    }
    return entry;
}

std::vector<CatalogEntry> readCatalogRows(const DatabaseContext& context, bool systemToo) {
    const TableDefinition catalog =
        readTableDefinition(context.pager, context.layout, context.text, kCatalogPage);
    // Searched for here and not through `catalogColumn`, which throws when a column is absent;
    // this one may be.
    const ColumnDefinition* properties = nullptr;
    for (const ColumnDefinition& column : catalog.columns) {
        if (column.column.name == "LvProp") properties = &column;
    }
    const CatalogColumns columns{catalogColumn(catalog, "Id"), catalogColumn(catalog, "Name"),
                                 catalogColumn(catalog, "Type"), catalogColumn(catalog, "Flags"),
                                 properties};
    std::vector<CatalogEntry> tables;
    for (const RowId row : liveRowsOf(context, catalog)) {
        try {
            auto table = tableOf(context, columns, row);
            if (table && (systemToo || !table->system)) tables.push_back(*table);
        } catch (const Error& e) {
            // One unreadable row ends the whole listing, so the message gives its page and slot.
            throw Error("row at page " + std::to_string(row.page) + " slot " +
                        std::to_string(row.slot) + ": " + e.what());
        }
    }
    return tables;
}

std::optional<std::uint32_t> findTable(const DatabaseContext& context, std::u16string_view wanted) {
    const TableDefinition catalog =
        readTableDefinition(context.pager, context.layout, context.text, kCatalogPage);
    const ColumnDefinition& id = catalogColumn(catalog, "Id");
    const ColumnDefinition& name = catalogColumn(catalog, "Name");
    const ColumnDefinition& type = catalogColumn(catalog, "Type");
    for (const RowId row : liveRowsOf(context, catalog)) {
        const RowBytes bytes = locateRow(context.pager, context.layout, kCatalogPage, row);
        const RowLayout layout = parseRow(context.layout, bytes.bytes, true);
        const Value kind = context.values.decode(layout, type);
        // Tested before the name and Id are decoded, so those fields of other kinds of object
        // cannot make the search fail.
        if (isNull(kind) || (valueAs<std::int16_t>(kind, "Type") & 0x7F) != kTableType) continue;
        // The comparison is exact, including case. Flags are not looked at, so system tables are
        // found too.
        if (valueAs<std::u16string>(context.values.decode(layout, name), "Name") != wanted)
            continue;
        return static_cast<std::uint32_t>(
                   valueAs<std::int32_t>(context.values.decode(layout, id), "Id")) &
               0x00FFFFFF;
    }
    return std::nullopt;
}

std::vector<CatalogEntry> readTables(const DatabaseContext& context, bool systemToo) {
    try {
        return readCatalogRows(context, systemToo);
    } catch (const Error& e) {
        const std::string message = e.what();
        // Errors from `catalogColumn` already start with these words and pass unchanged. Row
        // errors start with "row at page" and get the prefix, as in "the catalog (MSysObjects):
        // row at page 5 slot 3: ...".
        if (message.rfind("the catalog", 0) == 0) throw;
        throw Error("the catalog (MSysObjects): " + message);
    }
}

}  // namespace

std::optional<std::uint32_t> tableDefinitionPage(const DatabaseContext& context,
                                                 std::u16string_view name) {
    try {
        return findTable(context, name);
    } catch (const Error& e) {
        throw Error(std::string("the catalog (MSysObjects): ") + e.what());
    }
}

std::vector<CatalogEntry> readCatalog(const DatabaseContext& context) {
    return readTables(context, false);
}

std::vector<CatalogEntry> readEveryTable(const DatabaseContext& context) {
    return readTables(context, true);
}

}  // namespace jet
