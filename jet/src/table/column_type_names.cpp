/*
 * Gives a column type its SQL name or its display label, both found through one lookup table.
 */
#include "jet/value_text.h"

namespace jet {
namespace {

struct TypeNames {
    ColumnType type;
    const char* sql;
    const char* label;
};

// The search goes by the `type` field, so the order of rows does not matter. A type without a row
// here gets the fallback names, so a new column type needs its row added.
constexpr TypeNames kTypeNames[] = {
    {ColumnType::Boolean, "YESNO", "Yes/No"},
    {ColumnType::Byte, "BYTE", "Byte"},
    {ColumnType::Integer, "INTEGER", "Integer"},
    {ColumnType::Long, "LONG", "Long Integer"},
    {ColumnType::Currency, "CURRENCY", "Currency"},
    {ColumnType::Single, "SINGLE", "Single"},
    {ColumnType::Double, "DOUBLE", "Double"},
    {ColumnType::DateTime, "DATETIME", "Date/Time"},
    {ColumnType::Binary, "BINARY", "Binary"},
    {ColumnType::Text, "TEXT", "Text"},
    {ColumnType::Ole, "OLEOBJECT", "OLE Object"},
    {ColumnType::Memo, "MEMO", "Memo"},
    {ColumnType::Guid, "GUID", "Replication ID"},
    {ColumnType::Numeric, "NUMERIC", "Decimal"},
    {ColumnType::Complex, "COMPLEX", "Attachment"},
    {ColumnType::BigInt, "BIGINT", "Large Number"},
    {ColumnType::ExtendedDateTime, "DATETIME2", "Date/Time Extended"},
};

// The pointer refers to the static table and stays valid for the whole run; it is null for an
// unlisted type, which both callers must test.
const TypeNames* namesOf(ColumnType type) {
    for (const TypeNames& names : kTypeNames) {
        if (names.type == type) return &names;
    }
    return nullptr;
}

}  // namespace

const char* columnTypeName(ColumnType type) {
    const TypeNames* names = namesOf(type);
    return names ? names->sql : "UNKNOWN";
}

const char* columnTypeLabel(ColumnType type) {
    const TypeNames* names = namesOf(type);
    return names ? names->label : "unknown";
}

}  // namespace jet
