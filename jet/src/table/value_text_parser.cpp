/*
 * User text is turned into the Value a column takes. parseValueText chooses the parser by column
 * type, and the variant type each one returns is the one ValueEncoder::encode demands for that
 * column. The parsers ignore blanks at either end and reject bad input through invalid, which
 * throws an Error quoting the text and the column. Text and memo input skips all that and is taken
 * as it stands. The date and GUID parsers undo what the formatters in value_text.cpp produce.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "jet/database.h"
#include "jet/value_text.h"

namespace jet {
namespace {

// Day 0 of the stored dates, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kEpochOffset = -25569;
constexpr int kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years run from March, so January and February count to the year before and the leap day
    // comes last.
    y -= m <= 2;
    // Rounds down for negative years too; an era is 400 years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The -3 turns into a large unsigned number, and the sum wraps back to the right month: March
    // is 0, January 10.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468
    // is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// As it does not return, callers may use their optional result straight after the check.
[[noreturn]] void invalid(const Column& column, std::string_view text, const char* kind) {
    throw Error("\"" + std::string(text) + "\" is no valid " + kind + " for column \"" +
                column.name + "\"");
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // Without this an all-blank text would pass npos to substr, which throws.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

template <typename Integer>
Integer parseInteger(const Column& column, std::string_view text, const char* kind) {
    std::string_view digits = trimBlanks(text);
    // from_chars takes a minus sign but no plus.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsed at 64 bits and then held against the target's range, so "300" and "-1" are refused
    // for a byte instead of wrapping. The pointer test refuses leftovers such as "12x".
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
        invalid(column, text, kind);
    return static_cast<Integer>(value);
}

template <typename Floating>
Floating parseFloating(const Column& column, std::string_view text) {
    std::string_view digits = trimBlanks(text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    Floating value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars also reads "inf" and "nan", which the finite test turns away; a number too large
    // for the type fails by its error code.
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

std::optional<DecimalParts> splitDecimal(std::string_view text) {
    DecimalParts parts;
    text = trimBlanks(text);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        parts.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    // With no point, npos makes substr take the whole text.
    parts.integer = std::string(text.substr(0, point));
    if (point != std::string_view::npos) parts.fraction = std::string(text.substr(point + 1));
    const auto allDigits = [](const std::string& s) {
        return s.find_first_not_of("0123456789") == std::string::npos;
    };
    // A second point or an exponent lands among the digits and fails here. One side may be empty,
    // so ".5" and "5." pass but "." does not.
    if (!allDigits(parts.integer) || !allDigits(parts.fraction) ||
        (parts.integer.empty() && parts.fraction.empty()))
        return std::nullopt;
    // Leaves significant digits alone, so that callers can judge by length; a zero becomes empty.
    // The min covers the all-zero case, where the search returns npos.
    parts.integer.erase(0, std::min(parts.integer.find_first_not_of('0'), parts.integer.size()));
    return parts;
}

Currency parseCurrency(const Column& column, std::string_view text) {
    const auto parts = splitDecimal(text);
    // The largest whole amount whose ten-thousandths, rounded, still fit in 64 bits.
    constexpr std::int64_t kLargestWhole = 922337203685476;
    // The length is tested first so that stoll cannot overflow on a long run of digits.
    if (!parts || parts->integer.size() > 15 ||
        (!parts->integer.empty() && std::stoll(parts->integer) > kLargestWhole))
        invalid(column, text, "currency amount");
    // Padding makes sure that five digits exist: four to keep and one to round by.
    const std::string fraction = parts->fraction + "00000";
    // Rounded half away from zero at the fourth decimal.
    const std::int64_t magnitude =
        (parts->integer.empty() ? 0 : std::stoll(parts->integer)) * 10000 +
        std::stoll(fraction.substr(0, 4)) + (fraction[4] >= '5' ? 1 : 0);
    return {parts->negative ? -magnitude : magnitude};
}

Decimal parseDecimal(const Column& column, std::string_view text) {
    auto parts = splitDecimal(text);
    // Nothing is rounded: more decimals than the scale are refused, even zeros. The scale is
    // reserved in full, so with precision 5 and scale 2 "123.4" becomes "123.40" but "1234" is
    // refused.
    if (!parts || parts->fraction.size() > column.scale ||
        parts->integer.size() + column.scale > column.precision)
        invalid(column, text, "decimal number");
    parts->fraction.resize(column.scale, '0');
    std::string digits = parts->integer.empty() ? "0" : parts->integer;
    if (!parts->fraction.empty()) digits += "." + parts->fraction;
    // Keeps "-0.00" from being stored with a sign.
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return {(parts->negative && !zero ? "-" : "") + digits};
}

bool parseBoolean(const Column& column, std::string_view text) {
    const std::string_view word = trimBlanks(text);
    // Lowers just the input, so the names passed in must be lower case.
    const auto is = [word](std::string_view name) {
        if (word.size() != name.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(word[i])) != name[i]) return false;
        }
        return true;
    };
    if (is("true") || is("yes")) return true;
    if (is("false") || is("no")) return false;
    // Other input must be a whole number, where anything but zero is true, -1 included.
    return parseInteger<std::int64_t>(column, text, "yes/no value") != 0;
}

// "YYYY-MM-DD", optionally followed by " HH:MM" or " HH:MM:SS".
DateTime parseDate(const Column& column, std::string_view text) {
    const std::string_view trimmed = trimBlanks(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    const std::string copy(trimmed);
    // Each %n records how far the match got and is not counted in the result. "2024-05-01 13:45"
    // gives 5 fields and used 16, its full length.
    const int fields = std::sscanf(copy.c_str(), "%4d-%2d-%2d%n %2d:%2d%n:%2d%n", &year, &month,
                                   &day, &used, &hour, &minute, &used, &second, &used);
    // Four fields would be an hour without minutes. The length test refuses trailing text:
    // "2024-05-01x" stops at 10 of 11.
    const bool complete = (fields == 3 || fields == 5 || fields == 6) &&
                          static_cast<std::size_t>(used) == copy.size();
    const auto monthDays = [](int y, int m) {
        constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return m == 2 && leap ? 29 : days[m - 1];
    };
    // The month is checked before monthDays uses it as an index.
    if (!complete || year < 100 || month < 1 || month > 12 || day < 1 ||
        day > monthDays(year, month) || hour > 23 || minute > 59 || second > 59)
        invalid(column, text, "date (YYYY-MM-DD HH:MM:SS)");
    // Subtracting the negative offset adds 25569, the day number of 1970-01-01.
    const std::int64_t dayNumber =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kEpochOffset;
    const double fraction = (hour * 3600 + minute * 60 + second) / double(kSecondsPerDay);
    // Before day 0 the time is subtracted, as the fraction counts forward whatever the sign:
    // 1899-12-29 06:00 is -1.25, which formatDateTime reads back the same.
    return {dayNumber < 0 ? double(dayNumber) - fraction : double(dayNumber) + fraction};
}

Guid parseGuid(const Column& column, std::string_view text) {
    const std::string_view braced = trimBlanks(text);
    std::string hex;
    for (std::size_t i = 0; i < braced.size(); ++i) {
        const char c = braced[i];
        // Braces are optional and accepted just at the ends; dashes are skipped wherever they
        // stand, and the digit count below decides.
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
    // The first three groups are stored low byte first: "00112233" is kept as 33 22 11 00.
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
    return {bytes};
}

}  // namespace

Value parseValueText(const Column& column, std::string_view text) {
    switch (column.type) {
        case ColumnType::Text:
        case ColumnType::Memo:
            // Blanks are kept, and length is not checked here; ValueEncoder does that for Text.
            return fromUtf8(text);
        case ColumnType::Boolean:
            return parseBoolean(column, text);
        case ColumnType::Byte:
            return parseInteger<std::uint8_t>(column, text, "byte number");
        case ColumnType::Integer:
            return parseInteger<std::int16_t>(column, text, "integer");
        case ColumnType::Long:
            return parseInteger<std::int32_t>(column, text, "long integer");
        case ColumnType::BigInt:
            return parseInteger<std::int64_t>(column, text, "big integer");
        case ColumnType::Single:
            return parseFloating<float>(column, text);
        case ColumnType::Double:
            return parseFloating<double>(column, text);
        case ColumnType::Currency:
            return parseCurrency(column, text);
        case ColumnType::Numeric:
            return parseDecimal(column, text);
        case ColumnType::DateTime:
            return parseDate(column, text);
        case ColumnType::Guid:
            return parseGuid(column, text);
        default:
            throw Error("column \"" + column.name + "\" cannot be set from text");
    }
}

}  // namespace jet
