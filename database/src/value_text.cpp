/*
 * Converts column values to text and back. format chooses by the type the value holds, parse by
 * the type the column declares. The parse helpers drop surrounding spaces, insist that the rest of
 * the text is used up, and report failures through invalid, which names the column and quotes the
 * text. Nothing is kept between calls.
 */
#include "value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <type_traits>

#include "database/error.h"
#include "jet/value_text.h"

namespace database::value_text {
namespace {

// Day 0 of the stored dates, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kEpochOffset = -25569;
constexpr int kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, so a leap day is the last day of
    // its year. For 1970-01-01 that makes y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, which keeps yoe between 0
    // and 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// jet's ISO form with a blank between date and time, as the locale form of this program.
std::string withBlankForT(std::optional<std::string> iso, const jet::Column& column) {
    // An empty optional means the date could not be written in ISO form.
    if (!iso) throw Error("column \"" + column.name + "\" holds a date out of range");
    std::replace(iso->begin(), iso->end(), 'T', ' ');
    return *iso;
}

std::string formatCurrency(std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    // Negating as unsigned also works for the smallest 64-bit value, whose magnitude does not fit
    // in the signed type.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                             : static_cast<std::uint64_t>(tenThousandths);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    // Adding 10000 keeps the leading zeros of the fraction: 120500 leaves 500, which becomes
    // "10500", then "0500", and without its trailing zeros gives "12.05".
    std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

template <typename Number>
std::string formatNumber(Number value) {
    std::array<char, 64> buffer{};
    // Writes the shortest text that reads back as the same value of this very type. A float must
    // not be widened to double first, or 0.1 would show many more digits.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Never returns, which is why the callers can use their parsed parts right after the check without
// another test.
[[noreturn]] void invalid(const jet::Column& column, std::string_view text, const char* kind) {
    throw Error("\"" + std::string(text) + "\" is no valid " + kind + " for column \"" +
                column.name + "\"");
}

// Removes spaces only; a tab or line break stays and makes the parsers refuse the text.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

template <typename Integer>
Integer parseInteger(const jet::Column& column, std::string_view text, const char* kind) {
    std::string_view digits = trimBlanks(text);
    // from_chars accepts a minus sign but no plus sign, so a leading plus is taken off first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number is read in 64 bits and then held against the range of the target type, so 300 for
    // a byte is refused rather than wrapped to 44. The pointer test refuses leftovers such as
    // "12abc".
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
        invalid(column, text, kind);
    return static_cast<Integer>(value);
}

template <typename Floating>
Floating parseFloating(const jet::Column& column, std::string_view text) {
    std::string_view digits = trimBlanks(text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    Floating value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars also reads "inf" and "nan"; the isfinite test keeps them out of the column.
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        !std::isfinite(value))
        invalid(column, text, "number");
    return value;
}

// Sign, integer digits and fraction digits of a plain decimal such as "-12.50".
struct DecimalParts {
    bool negative = false;
    std::string integer;
    std::string fraction;
};

// "5." and ".5" are accepted, a lone sign or point is not. A second point ends up in the fraction
// and fails the digit test there.
std::optional<DecimalParts> splitDecimal(std::string_view text) {
    DecimalParts parts;
    text = trimBlanks(text);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        parts.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    parts.integer = std::string(text.substr(0, point));
    if (point != std::string_view::npos) parts.fraction = std::string(text.substr(point + 1));
    const auto allDigits = [](const std::string& s) {
        return s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!allDigits(parts.integer) || !allDigits(parts.fraction) ||
        (parts.integer.empty() && parts.fraction.empty()))
        return std::nullopt;
    // Leading zeros go, so that the callers' length checks count significant digits only. "000"
    // leaves an empty integer part, which the callers read as zero.
    parts.integer.erase(0, std::min(parts.integer.find_first_not_of('0'), parts.integer.size()));
    return parts;
}

jet::Currency parseCurrency(const jet::Column& column, std::string_view text) {
    const auto parts = splitDecimal(text);
    // The largest whole amount whose ten-thousandths, rounded, still fit in 64 bits.
    constexpr std::int64_t kLargestWhole = 922337203685476;
    // The length test comes first: with at most 15 digits std::stoll cannot overflow.
    if (!parts || parts->integer.size() > 15 ||
        (!parts->integer.empty() && std::stoll(parts->integer) > kLargestWhole))
        invalid(column, text, "currency amount");
    // The padding guarantees four digits to keep and a fifth to round by. "-1.23456" gives 10000 +
    // 2345 + 1 = 12346, and the sign is applied last, giving -12346.
    const std::string fraction = parts->fraction + "00000";
    // Rounded half away from zero at the fourth decimal.
    const std::int64_t magnitude =
        (parts->integer.empty() ? 0 : std::stoll(parts->integer)) * 10000 +
        std::stoll(fraction.substr(0, 4)) + (fraction[4] >= '5' ? 1 : 0);
    return {parts->negative ? -magnitude : magnitude};
}

jet::Decimal parseDecimal(const jet::Column& column, std::string_view text) {
    auto parts = splitDecimal(text);
    // Extra decimals are refused here, not rounded as for currency. The full scale counts against
    // the precision: with precision 5 and scale 2, "123.4" becomes "123.40", but "1234" is
    // refused, since 4 + 2 exceeds 5.
    if (!parts || parts->fraction.size() > column.scale ||
        parts->integer.size() + column.scale > column.precision)
        invalid(column, text, "decimal number");
    parts->fraction.resize(column.scale, '0');
    std::string digits = parts->integer.empty() ? "0" : parts->integer;
    if (!parts->fraction.empty()) digits += "." + parts->fraction;
    // A zero loses its minus sign, so "-0.00" is stored as "0.00".
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return {(parts->negative && !zero ? "-" : "") + digits};
}

bool parseBoolean(const jet::Column& column, std::string_view text) {
    const std::string_view word = trimBlanks(text);
    const auto is = [word](std::string_view name) {
        if (word.size() != name.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(word[i])) != name[i]) return false;
        }
        return true;
    };
    if (is("true") || is("yes")) return true;
    if (is("false") || is("no")) return false;
    // Other text must be a whole number: 0 is false and anything else, such as -1 or 2, is true.
    return parseInteger<std::int64_t>(column, text, "yes/no value") != 0;
}

// "YYYY-MM-DD", optionally followed by " HH:MM" or " HH:MM:SS".
jet::DateTime parseDate(const jet::Column& column, std::string_view text) {
    const std::string_view trimmed = trimBlanks(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    const std::string copy(trimmed);
    // Each %n stores how many characters have been read so far and does not count as a field, so
    // used marks the end of the last complete part. "2024-02-01" gives 3 fields and used 10; with
    // " 08:30" added it gives 5 and 16.
    const int fields = std::sscanf(copy.c_str(), "%4d-%2d-%2d%n %2d:%2d%n:%2d%n", &year, &month,
                                   &day, &used, &hour, &minute, &used, &second, &used);
    // Four fields would be an hour without minutes. Comparing used with the length refuses
    // anything left over after the date.
    const bool complete = (fields == 3 || fields == 5 || fields == 6) &&
                          static_cast<std::size_t>(used) == copy.size();
    const auto monthDays = [](int y, int m) {
        constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return m == 2 && leap ? 29 : days[m - 1];
    };
    // The month is checked before monthDays uses it as an array index, so the order of these tests
    // matters.
    if (!complete || year < 100 || month < 1 || month > 12 || day < 1 ||
        day > monthDays(year, month) || hour > 23 || minute > 59 || second > 59)
        invalid(column, text, "date (YYYY-MM-DD HH:MM:SS)");
    // Subtracting the negative offset moves day 0 to 1899-12-30: 1970-01-01 becomes 25569.
    const std::int64_t dayNumber =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kEpochOffset;
    const double fraction = (hour * 3600 + minute * 60 + second) / double(kSecondsPerDay);
    // Before day 0 the time of day counts away from zero: 1899-12-29 06:00 is -1.25, not -0.75.
    return {dayNumber < 0 ? double(dayNumber) - fraction : double(dayNumber) + fraction};
}

jet::Guid parseGuid(const jet::Column& column, std::string_view text) {
    const std::string_view braced = trimBlanks(text);
    std::string hex;
    for (std::size_t i = 0; i < braced.size(); ++i) {
        const char c = braced[i];
        // Braces are allowed only at the two ends, while hyphens are skipped wherever they stand;
        // what counts is that 32 hex digits remain.
        const bool brace = (i == 0 && c == '{') || (i + 1 == braced.size() && c == '}');
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex += c;
        } else if (!brace && c != '-') {
            invalid(column, text, "GUID");
        }
    }
    if (hex.size() != 32) invalid(column, text, "GUID");
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    // The first three groups are stored with their lowest byte first, so 00112233-4455-6677
    // becomes 33 22 11 00, 55 44, 77 66. The last eight bytes keep the order in which they are
    // written.
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
    return {bytes};
}

}  // namespace

std::string format(const jet::Value& value, const jet::Column& column) {
    return std::visit(
        [&column](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                return v ? "True" : "False";
            } else if constexpr (std::is_same_v<T, std::uint8_t> ||
                                 std::is_same_v<T, std::int16_t> ||
                                 std::is_same_v<T, std::int32_t> ||
                                 std::is_same_v<T, std::int64_t> || std::is_same_v<T, float> ||
                                 std::is_same_v<T, double>) {
                return formatNumber(v);
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                return formatCurrency(v.tenThousandths);
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                return withBlankForT(jet::formatDateTime(v), column);
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                return jet::formatGuid(v);
            } else if constexpr (std::is_same_v<T, jet::Decimal>) {
                return v.digits;
            } else if constexpr (std::is_same_v<T, jet::ExtendedDateTime>) {
                return withBlankForT(jet::formatExtendedDateTime(v), column);
            } else {
                // Null and text values end up here as well, so a caller has to handle them before
                // calling format.
                throw Error("column \"" + column.name + "\" holds a value with no text form");
            }
        },
        value);
}

// Empty text is refused for every type and never becomes Null, so a caller who wants Null must set
// it without this function.
jet::Value parse(const jet::Column& column, std::string_view text) {
    switch (column.type) {
        case jet::ColumnType::Boolean:
            return parseBoolean(column, text);
        case jet::ColumnType::Byte:
            return parseInteger<std::uint8_t>(column, text, "byte number");
        case jet::ColumnType::Integer:
            return parseInteger<std::int16_t>(column, text, "integer");
        case jet::ColumnType::Long:
            return parseInteger<std::int32_t>(column, text, "long integer");
        case jet::ColumnType::BigInt:
            return parseInteger<std::int64_t>(column, text, "big integer");
        case jet::ColumnType::Single:
            return parseFloating<float>(column, text);
        case jet::ColumnType::Double:
            return parseFloating<double>(column, text);
        case jet::ColumnType::Currency:
            return parseCurrency(column, text);
        case jet::ColumnType::Numeric:
            return parseDecimal(column, text);
        case jet::ColumnType::DateTime:
            return parseDate(column, text);
        case jet::ColumnType::Guid:
            return parseGuid(column, text);
        default:
            throw Error("column \"" + column.name + "\" cannot be set from text");
    }
}

}  // namespace database::value_text
