/*
 * Converts text from the command line to the value type of a column. parseValue picks a reader by
 * the column's type, and the readers report text they cannot take through refuse(), which throws
 * an error naming the column and what it takes.
 */
#include "value_parser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "jet/value_text.h"

namespace cli {
namespace {

// Never returns, so the callers need no return after it, and a case in parseValue that ends with
// it does not fall into the next.
[[noreturn]] void refuse(const jet::Column& column, const std::string& text, const char* want) {
    throw jet::Error("column " + column.name + " takes " + want + "; \"" + text + "\" is not one");
}

// Reads into the widest type first and then compares with the limits of T, so that "300" for an
// 8-bit column is refused instead of being cut to 44. The end test refuses "12x", where the
// reading stops early.
template <typename T>
T parseInteger(const jet::Column& column, const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() ||
        value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
        refuse(column, text, "a whole number in its range");
    }
    return static_cast<T>(value);
}

double parseReal(const jet::Column& column, const std::string& text) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        refuse(column, text, "a number");
    }
    // stod stops at the first character it cannot use and accepts "nan" and "inf", so both the
    // length read and the value are tested.
    if (used != text.size() || !std::isfinite(value)) refuse(column, text, "a number");
    return value;
}

// Collects the digits as a whole number of ten-thousandths, without going through floating point,
// which could not hold most decimal fractions exactly. "12.5" gives 125 with one decimal, then
// three more zeros: 125000.
jet::Currency parseCurrency(const jet::Column& column, const std::string& text) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++at;
    long long units = 0;
    // -1 means that no point has come yet, so a second point fails the test below and is refused
    // as a character that is not a digit.
    int decimals = -1;
    bool digits = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9' || decimals == 4 || units > 92233720368547LL) {
            refuse(column, text, "an amount with at most four decimals");
        }
        units = units * 10 + (c - '0');
        digits = true;
        if (decimals >= 0) ++decimals;
    }
    // Refuses an empty text, "-" and ".", which pass the loop without a digit.
    if (!digits) refuse(column, text, "an amount with at most four decimals");
    // Without a point, decimals is still -1 and counts as 0, so "7" gets all four zeros: 70000.
    for (int d = std::max(decimals, 0); d < 4; ++d) units *= 10;
    return {negative ? -units : units};
}

// Days from 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(int year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before.
    year -= month <= 2;
    // An era is 400 years, always 146097 days. Subtracting 399 makes the division round down for
    // negative years.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March counts as month 0. The -3 wraps in unsigned arithmetic and comes out right for months
    // from March on. The fraction gives the days before the month: 0 for March, 31 for April, 61
    // for May.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

jet::DateTime parseDate(const jet::Column& column, const std::string& text) {
    int year = 0, hour = 0, minute = 0, second = 0;
    unsigned month = 0, day = 0;
    // Takes a character after the seconds, which makes the count 7 and so refuses the text. A time
    // without seconds gives 5 and is refused too.
    char tail = 0;
    const int n = std::sscanf(text.c_str(), "%4d-%2u-%2uT%2d:%2d:%2d%c", &year, &month, &day, &hour,
                              &minute, &second, &tail);
    if ((n != 3 && n != 6) || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || year < 100) {
        refuse(column, text, "a date as YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS");
    }
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2.
    const long long days = daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30);
    // 06:00 is 0.25, so 1899-12-31T06:00:00 gives 1.25 and 1899-12-29T06:00:00 gives -1.25.
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before 1899-12-30 the whole days count down while the time of day still counts up.
    return {days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time};
}

}  // namespace

jet::Value parseValue(const jet::Column& column, const std::string& text) {
    using jet::ColumnType;
    switch (column.type) {
        case ColumnType::Text:
        case ColumnType::Memo:
            return jet::fromUtf8(text);
        case ColumnType::Boolean:
            if (text == "true" || text == "yes" || text == "1") return true;
            if (text == "false" || text == "no" || text == "0") return false;
            refuse(column, text, "true or false");
        case ColumnType::Byte:
            return parseInteger<std::uint8_t>(column, text);
        case ColumnType::Integer:
            return parseInteger<std::int16_t>(column, text);
        case ColumnType::Long:
            return parseInteger<std::int32_t>(column, text);
        case ColumnType::BigInt:
            return parseInteger<std::int64_t>(column, text);
        case ColumnType::Single:
            return static_cast<float>(parseReal(column, text));
        case ColumnType::Double:
            return parseReal(column, text);
        case ColumnType::Currency:
            return parseCurrency(column, text);
        case ColumnType::DateTime:
            return parseDate(column, text);
        // Column types without a reader above end in an error, so a new type is refused until it
        // gets its own case.
        default:
            throw jet::Error("column " + column.name + ": setting " +
                             jet::columnTypeName(column.type) +
                             " values from the command line is not supported");
    }
}

}  // namespace cli
