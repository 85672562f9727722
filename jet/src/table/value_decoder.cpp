#include "table/value_decoder.h"

#include <algorithm>

#include "table/calculated_value.h"
#include "table/long_value.h"

namespace jet {
namespace {

void requireSize(const Column& column, Bytes bytes, std::size_t size) {
    if (bytes.size() < size) {
        throw Error("column " + column.name + " holds " + std::to_string(bytes.size()) +
                    " bytes where its type needs " + std::to_string(size));
    }
}

}  // namespace

Value ValueDecoder::decode(const RowLayout& row, const ColumnDefinition& column) {
    if (column.calculated) return decodeCalculated(row, column);
    if (column.column.type == ColumnType::Boolean) return row.present(column.column.number);
    const Field field = columnField(row, column);
    if (field.null) return std::monostate{};
    return decodeStored(column.column, field.bytes);
}

void ValueDecoder::decodeInto(const RowLayout& row, const ColumnDefinition& column, Value& into) {
    if (column.column.type == ColumnType::Text && !column.calculated) {
        const Field field = columnField(row, column);
        if (field.null) {
            into = std::monostate{};
            return;
        }
        if (!std::holds_alternative<std::u16string>(into)) into = std::u16string();
        text_.decode(field.bytes, std::get<std::u16string>(into));
        return;
    }
    into = decode(row, column);
}

// The row stores a calculated value as its definition's type does (fixed, variable or long),
// wrapped; what is inside is of the column's value type.
Value ValueDecoder::decodeCalculated(const RowLayout& row, const ColumnDefinition& column) {
    const Field field = columnField(row, column);
    if (field.null) return std::monostate{};
    Column inner = column.column;
    inner.type = column.calculatedType;
    const std::string& name = inner.name;
    if (inner.type == ColumnType::Memo) {
        const std::vector<std::uint8_t> stored = readLongValue(pager_, layout_, field.bytes);
        return text_.decode(unwrapCalculatedValue(stored, name));
    }
    const Bytes value = unwrapCalculatedValue(field.bytes, name);
    if (inner.type == ColumnType::Boolean) return !value.empty() && value[0] != 0;
    // Access stores an empty value for Null.
    if (value.empty() && inner.type != ColumnType::Text) return std::monostate{};
    if (inner.type == ColumnType::Numeric) return Decimal{calculatedDecimalDigits(value, name)};
    return decodeStored(inner, value);
}

Value ValueDecoder::decodeStored(const Column& column, Bytes bytes) {
    const char* what = "a value";
    requireSize(column, bytes, fixedTypeSize(column.type));
    switch (column.type) {
        case ColumnType::Boolean:
            return true;
        case ColumnType::Byte:
            return bytes[0];
        case ColumnType::Integer:
            return static_cast<std::int16_t>(readU16(bytes, 0, what));
        case ColumnType::Long:
        case ColumnType::Complex:
            return static_cast<std::int32_t>(readU32(bytes, 0, what));
        case ColumnType::BigInt:
            return static_cast<std::int64_t>(readU64(bytes, 0, what));
        case ColumnType::Currency:
            return Currency{static_cast<std::int64_t>(readU64(bytes, 0, what))};
        case ColumnType::Single:
            return readFloat(bytes, 0, what);
        case ColumnType::Double:
            return readDouble(bytes, 0, what);
        case ColumnType::DateTime:
            return DateTime{readDouble(bytes, 0, what)};
        case ColumnType::Guid: {
            Guid guid;
            std::copy_n(bytes.begin(), 16, guid.bytes.begin());
            return guid;
        }
        case ColumnType::Numeric:
            return Decimal{numericDigits(bytes.first(17), column.scale)};
        case ColumnType::ExtendedDateTime: {
            const Bytes text = bytes.first(42);
            std::string stored(text.begin(), text.end());
            stored.erase(std::find(stored.begin(), stored.end(), '\0'), stored.end());
            return ExtendedDateTime{stored};
        }
        case ColumnType::Text:
            return text_.decode(bytes);
        case ColumnType::Memo: {
            const std::vector<std::uint8_t> stored = readLongValue(pager_, layout_, bytes);
            return text_.decode(stored);
        }
        case ColumnType::Ole:
            return readLongValue(pager_, layout_, bytes);
        case ColumnType::Binary:
        default:
            return Binary(bytes.begin(), bytes.end());
    }
}

}  // namespace jet
