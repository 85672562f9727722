/*
 * Lists the user tables of a database by reading its catalog, which is itself a table defined on a
 * fixed page. readCatalog finds the four columns it needs by name, decodes Type and Flags of each
 * live row to drop what is no user table, and only then decodes Id and Name. A missing column or a
 * value of another type throws, so callers get a full list or an Error.
 */
#include "catalog.h"

#include "data_page.h"

namespace jet {
namespace {

constexpr std::uint32_t kCatalogPage = 2;
constexpr std::int32_t kTableType = 1;
constexpr std::uint32_t kSystemFlags = 0x80000002;

const ColumnDefinition& catalogColumn(const TableDefinition& catalog, const char* name) {
    for (const ColumnDefinition& column : catalog.columns) {
        if (column.column.name == name) return column;
    }
    throw Error(std::string("the catalog (MSysObjects) has no column ") + name);
}

// NULL is another alternative of the variant and throws here as well. The caller tests Type and
// Flags for NULL first; a NULL Id or Name is an Error.
template <typename T>
T valueAs(const Value& value, const char* column) {
    if (const T* typed = std::get_if<T>(&value)) return *typed;
    throw Error(std::string("the catalog (MSysObjects) holds an unexpected ") + column + " value");
}

}  // namespace

std::vector<CatalogEntry> readCatalog(const DatabaseContext& context) {
    const TableDefinition catalog =
        readTableDefinition(context.pager, context.layout, context.text, kCatalogPage);
    const ColumnDefinition& id = catalogColumn(catalog, "Id");
    const ColumnDefinition& name = catalogColumn(catalog, "Name");
    const ColumnDefinition& type = catalogColumn(catalog, "Type");
    const ColumnDefinition& flags = catalogColumn(catalog, "Flags");
    std::vector<CatalogEntry> tables;
    for (const RowId row : liveRowsOf(context, catalog)) {
        const RowBytes bytes = locateRow(context.pager, context.layout, kCatalogPage, row);
        const RowLayout layout = parseRow(context.layout, bytes.bytes);
        const Value typeValue = context.values.decode(layout, type);
        // Only the low seven bits count: a stored -32767 (0x8001) gives 1 and is a table.
        if (isNull(typeValue) || (valueAs<std::int16_t>(typeValue, "Type") & 0x7F) != kTableType) {
            continue;
        }
        const Value flagsValue = context.values.decode(layout, flags);
        if (!isNull(flagsValue) &&
            (static_cast<std::uint32_t>(valueAs<std::int32_t>(flagsValue, "Flags")) &
             kSystemFlags) != 0) {
            continue;
        }
        const auto idValue = valueAs<std::int32_t>(context.values.decode(layout, id), "Id");
        const auto nameValue = valueAs<std::u16string>(context.values.decode(layout, name), "Name");
        // The low 24 bits of the Id are kept as the page: 0x01000005 gives page 5.
        tables.push_back({toUtf8(nameValue), static_cast<std::uint32_t>(idValue) & 0x00FFFFFF});
    }
    return tables;
}

}  // namespace jet
