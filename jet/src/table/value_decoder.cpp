/*
 * Turns the fields of one parsed row into typed values, writing into slots the caller keeps from
 * row to row. Each way in ends in decodeFieldInto, which settles calculated, yes/no and NULL
 * fields itself and passes other stored bytes to decodeStoredInto. That switch handles plain
 * numbers, dates and text and hands the remaining types to decodeLargeInto. Calculated values are
 * unwrapped first, and most then go through the same switch under their value type. A slot's old
 * content matters only as a buffer to reuse, except in decodeColumnsInto, which leaves unlisted
 * slots as they were.
 */
#include "table/value_decoder.h"

#include <algorithm>

#include "table/calculated_value.h"
#include "table/long_value.h"

namespace jet {
namespace {

[[noreturn]] void failSize(const Column& column, Bytes bytes, std::size_t size) {
    throw Error("column " + column.name + " holds " + std::to_string(bytes.size()) +
                " bytes where its type needs " + std::to_string(size));
}

// Only too few bytes are refused. A longer field passes and the fixed-size readers take its
// leading bytes: a Long in a 6-byte field is read from the first 4.
void requireSize(const Column& column, Bytes bytes, std::size_t size) {
    if (bytes.size() < size) failSize(column, bytes, size);
}

// Sets `into` to `value`, in place when it holds a T already, as a scan's buffer mostly does.
template <typename T>
void assign(Value& into, T value) {
    if (T* held = std::get_if<T>(&into)) {
        *held = value;
    } else {
        // Destroys what the slot held, so a NULL written over a text frees that text's buffer.
        into.emplace<T>(value);
    }
}

}  // namespace

// Forced inline into decodeFieldInto, which a scan runs for every column of every row. Each
// type checks its own size, a constant there.
[[gnu::always_inline]] inline void ValueDecoder::decodeStoredInto(const Column& column, Bytes bytes,
                                                                  Value& into) {
    const char* what = "a value";
    switch (column.type) {
        case ColumnType::Boolean:
            assign(into, true);
            return;
        case ColumnType::Byte:
            requireSize(column, bytes, 1);
            assign(into, bytes[0]);
            return;
        case ColumnType::Integer:
            requireSize(column, bytes, 2);
            // The cast turns the unsigned bits into a signed number: 0xFFFF becomes -1.
            assign(into, static_cast<std::int16_t>(readU16(bytes, 0, what)));
            return;
        case ColumnType::Long:
        case ColumnType::Complex:
            requireSize(column, bytes, 4);
            assign(into, static_cast<std::int32_t>(readU32(bytes, 0, what)));
            return;
        case ColumnType::BigInt:
            requireSize(column, bytes, 8);
            assign(into, static_cast<std::int64_t>(readU64(bytes, 0, what)));
            return;
        case ColumnType::Currency:
            requireSize(column, bytes, 8);
            // A count of ten-thousandths, kept as an integer so that nothing is rounded: 125000 is
            // 12.5.
            assign(into, Currency{static_cast<std::int64_t>(readU64(bytes, 0, what))});
            return;
        case ColumnType::Single:
            requireSize(column, bytes, 4);
            assign(into, readFloat(bytes, 0, what));
            return;
        case ColumnType::Double:
            requireSize(column, bytes, 8);
            assign(into, readDouble(bytes, 0, what));
            return;
        case ColumnType::DateTime:
            requireSize(column, bytes, 8);
            // Days as a floating-point number, where 25569.5 is noon on 1970-01-01. The range is
            // not checked here; formatDateTime does that.
            assign(into, DateTime{readDouble(bytes, 0, what)});
            return;
        case ColumnType::Text:
            // std::get below throws unless the slot already holds a string. Text has no size
            // check, as its length varies.
            if (!std::holds_alternative<std::u16string>(into)) into.emplace<std::u16string>();
            text_.decode(bytes, std::get<std::u16string>(into));
            return;
        default:
            // decodeLargeInto checks no sizes itself: its 16-byte copy and its first(17) and
            // first(42) rely on this check.
            requireSize(column, bytes, fixedTypeSize(column.type));
            decodeLargeInto(column, bytes, into);
            return;
    }
}

// Out of line, so that decodeFieldInto stays small: the types whose values own memory or are read
// from other pages.
void ValueDecoder::decodeLargeInto(const Column& column, Bytes bytes, Value& into) {
    switch (column.type) {
        case ColumnType::Guid: {
            Guid guid;
            // The bytes stay in stored order; formatGuid swaps those of the first three groups
            // when it prints them.
            std::copy_n(bytes.begin(), 16, guid.bytes.begin());
            assign(into, guid);
            return;
        }
        case ColumnType::Numeric:
            // The scale comes from the column's definition, not from the value's bytes.
            into = Decimal{numericDigits(bytes.first(17), column.scale)};
            return;
        case ColumnType::ExtendedDateTime: {
            const Bytes text = bytes.first(42);
            std::string stored(text.begin(), text.end());
            // The text ends at the first zero byte, or fills all 42 bytes when there is none. Its
            // form is not checked until formatExtendedDateTime parses it.
            stored.erase(std::find(stored.begin(), stored.end(), '\0'), stored.end());
            into = ExtendedDateTime{stored};
            return;
        }
        case ColumnType::Memo: {
            // The field's bytes are what readLongValue finds the memo by, so they must not be
            // decoded as text themselves.
            const std::vector<std::uint8_t> stored = readLongValue(pager_, layout_, bytes);
            into = text_.decode(stored);
            return;
        }
        case ColumnType::Ole:
            into = readLongValue(pager_, layout_, bytes);
            return;
        case ColumnType::Binary:
        default:
            // Copied, because `bytes` only views the row. A type without a case of its own also
            // comes out here as raw bytes.
            into = Binary(bytes.begin(), bytes.end());
            return;
    }
}

Value ValueDecoder::decode(const RowLayout& row, const ColumnDefinition& column) {
    Value value;
    decodeFieldInto(row, column, value);
    return value;
}

[[gnu::always_inline]] inline void ValueDecoder::decodeFieldInto(const RowLayout& row,
                                                                 const ColumnDefinition& column,
                                                                 Value& into) {
    // The order of these tests matters. A calculated yes/no keeps its value in wrapped bytes, so
    // it must be caught before the mask is consulted. For a plain yes/no the mask bit is the
    // value, so a clear bit means false, where for a Long it means NULL.
    if (column.calculated) {
        into = decodeCalculated(row, column);
    } else if (column.column.type == ColumnType::Boolean) {
        assign(into, row.present(column.column.number));
    } else if (const Field field = columnField(row, column); field.null) {
        assign(into, std::monostate{});
    } else {
        decodeStoredInto(column.column, field.bytes, into);
    }
}

void ValueDecoder::decodeRowInto(const RowLayout& row, const std::vector<ColumnDefinition>& columns,
                                 std::vector<Value>& values) {
    // Counted once and looped over by pointers: the values' stores may alias the vectors' own
    // fields, which would otherwise be read again for every column.
    const std::size_t count = columns.size();
    values.resize(count);
    const ColumnDefinition* const column = columns.data();
    Value* const value = values.data();
    for (std::size_t i = 0; i < count; ++i) decodeFieldInto(row, column[i], value[i]);
}

void ValueDecoder::decodeColumnsInto(const RowLayout& row,
                                     const std::vector<ColumnDefinition>& columns,
                                     std::span<const std::size_t> positions,
                                     std::vector<Value>& values) {
    values.resize(columns.size());
    // Positions count within `columns`, and `values` is indexed alike; they are not column numbers
    // and are not checked against the range.
    for (const std::size_t i : positions) decodeFieldInto(row, columns[i], values[i]);
}

// The row stores a calculated value as its definition's type does (fixed, variable or long),
// wrapped; what is inside is of the column's value type.
Value ValueDecoder::decodeCalculated(const RowLayout& row, const ColumnDefinition& column) {
    const Field field = columnField(row, column);
    if (field.null) return std::monostate{};
    // A copy, so that the type can be replaced: the definition's own type says how the row stores
    // the value, not what it is.
    Column inner = column.column;
    inner.type = column.calculatedType;
    const std::string& name = inner.name;
    if (inner.type == ColumnType::Memo) {
        // The wrapper is part of the long value's data, so the data is fetched before it is
        // unwrapped.
        const std::vector<std::uint8_t> stored = readLongValue(pager_, layout_, field.bytes);
        return text_.decode(unwrapCalculatedValue(stored, name));
    }
    const Bytes value = unwrapCalculatedValue(field.bytes, name);
    // Must come before the test for empty below: an empty yes/no is false, not NULL.
    if (inner.type == ColumnType::Boolean) return !value.empty() && value[0] != 0;
    // Access stores an empty value for Null.
    if (value.empty() && inner.type != ColumnType::Text) return std::monostate{};
    if (inner.type == ColumnType::Numeric) return Decimal{calculatedDecimalDigits(value, name)};
    // The size check now applies to the unwrapped bytes, so a Double needs 8 of them inside the
    // wrapper. Empty text gets this far and is decoded as text, not turned into NULL.
    return decodeStored(inner, value);
}

Value ValueDecoder::decodeStored(const Column& column, Bytes bytes) {
    Value value;
    decodeStoredInto(column, bytes, value);
    return value;
}

}  // namespace jet
