#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

// Column types by their code in the table definition.
enum class ColumnType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
    Complex = 0x12,
    BigInt = 0x13,
    ExtendedDateTime = 0x14,
};

// Currency is stored as a 64-bit count of ten-thousandths.
struct Currency {
    std::int64_t tenThousandths = 0;
    bool operator==(const Currency&) const = default;
};

// Days since 1899-12-30, the fraction being the time of day, exactly as stored.
struct DateTime {
    double days = 0;
    bool operator==(const DateTime&) const = default;
};

struct Guid {
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const Guid&) const = default;
};

// A decimal/numeric value as its exact digits: optional "-", digits, optional "." and digits.
struct Decimal {
    std::string digits;
    bool operator==(const Decimal&) const = default;
};

// The ACE extended date/time, kept as the text form the file stores.
struct ExtendedDateTime {
    std::string text;
    bool operator==(const ExtendedDateTime&) const = default;
};

using Binary = std::vector<std::uint8_t>;

// One column's value in one row. std::monostate is NULL. Text and memo are Unicode (UTF-16,
// unpaired surrogates kept as stored); Complex columns carry their 32-bit id as std::int32_t.
using Value = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::int32_t,
                           std::int64_t, float, double, Currency, DateTime, Guid, Decimal,
                           ExtendedDateTime, std::u16string, Binary>;

inline bool isNull(const Value& value) {
    return std::holds_alternative<std::monostate>(value);
}

}  // namespace jet
