#include "jet/value_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "jet/database.h"

namespace jet {
namespace {

// "00", "01", ... "99": decimals written two digits a step.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The two digits of n < 100, the first in the low byte, as the machine stores them.
std::uint64_t digitPairAt(std::uint32_t n) {
    std::uint16_t pair;
    std::memcpy(&pair, &kDigitPairs[2 * n], 2);
    return pair;
}

// 1, 10, ... 10^19, the largest that a 64-bit number holds.
constexpr std::array<std::uint64_t, kDecimalChars> kPowersOfTen = [] {
    std::array<std::uint64_t, kDecimalChars> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
        p = power;
        power *= 10;  // wraps after the last, which is never kept
    }
    return powers;
}();

// By the highest bit of a 32-bit n: the count of digits of 2^bit in the upper half, and in the
// lower what carries into it once n reaches the next power of ten (D. Lemire's table).
constexpr std::array<std::uint64_t, 32> kDigitCountSteps = [] {
    std::array<std::uint64_t, 32> steps{};
    for (std::size_t bit = 0; bit < 32; ++bit) {
        std::uint64_t digits = 1;
        std::uint64_t power = 10;
        while (power <= (std::uint64_t{1} << bit)) {
            ++digits;
            power *= 10;
        }
        const std::uint64_t carry =
            power <= (std::uint64_t{1} << 32) ? (std::uint64_t{1} << 32) - power : 0;
        steps[bit] = (digits << 32) + carry;
    }
    return steps;
}();

int digitCount(std::uint32_t n) {
    return static_cast<int>(
        (n + kDigitCountSteps[static_cast<std::size_t>(std::bit_width(n | 1) - 1)]) >> 32);
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so month
    // lengths follow one formula.
    z += 719468;
    // An era is 400 years or 146097 days. The adjustment makes the division round down for
    // negative days: -1 falls in era -1, on its last day, 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The year within the era, 0 to 399, after taking out the leap days passed so far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March as 0. For 1970-01-01, z is 719468, era 4, doe 135080, yoe 369 and
    // doy 306, which gives mp 10, day 1 and month 1.
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the extra one: 369 + 1600
    // + 1 is 1970.
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

// "YYYY-MM-DDTHH:MM:SS", formatted by hand: an export formats one of these per row.
std::string civilText(std::int64_t year, unsigned month, unsigned day, std::int64_t seconds) {
    std::string text = "0000-00-00T00:00:00";
    // Fills from the right over the zeros of the template. Digits beyond the width would be lost,
    // so callers make sure that the year is 1 to 9999 and the seconds lie within one day.
    const auto put = [&text](std::size_t at, std::int64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    // 45296 seconds give 12:34:56.
    put(11, seconds / 3600, 2);
    put(14, seconds / 60 % 60, 2);
    put(17, seconds % 60, 2);
    return text;
}

// The ISO form with a blank between date and time.
std::string withBlankForT(std::optional<std::string> iso, const Column& column) {
    if (!iso) throw Error("column \"" + column.name + "\" holds a date out of range");
    std::replace(iso->begin(), iso->end(), 'T', ' ');
    return *iso;
}

// Whole units and only the decimals that are not zero: "12.5", "-3".
std::string currencyText(Currency value) {
    const bool negative = value.tenThousandths < 0;
    // Negated as unsigned, since the smallest int64_t has no positive counterpart.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value.tenThousandths)
                                             : static_cast<std::uint64_t>(value.tenThousandths);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    // Adding 10000 keeps the leading zeros: for 120500 the rest is 500, then "10500", then "0500",
    // and the trimmed result is "12.05".
    std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

// to_chars ignores the locale and gives floating values their shortest text that reads back the
// same. It writes no terminator, so the string ends at result.ptr.
template <typename Number>
std::string numberText(Number value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::string formatValueText(const Value& value, const Column& column) {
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
                return numberText(v);
            } else if constexpr (std::is_same_v<T, Currency>) {
                return currencyText(v);
            } else if constexpr (std::is_same_v<T, DateTime>) {
                return withBlankForT(formatDateTime(v), column);
            } else if constexpr (std::is_same_v<T, Guid>) {
                return formatGuid(v);
            } else if constexpr (std::is_same_v<T, Decimal>) {
                return v.digits;
            } else if constexpr (std::is_same_v<T, ExtendedDateTime>) {
                return withBlankForT(formatExtendedDateTime(v), column);
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                return toUtf8(v);
            } else {
                // Reached by null and by binary values; callers have to deal with those before
                // asking for text.
                throw Error("column \"" + column.name + "\" holds a value with no text form");
            }
        },
        value);
}

std::optional<std::string> formatDateTime(DateTime value) {
    const double days = value.days;
    // About the years 1 to 9999 either side of 1899-12-30.
    if (!std::isfinite(days) || days < -693593.0 || days > 2958466.0) return std::nullopt;
    // The fraction runs forward in time even for negative days, so whole and fraction are split by
    // truncation: -1.25 is day -1 plus a quarter, 1899-12-29T06:00:00.
    auto whole = static_cast<std::int64_t>(std::trunc(days));
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
    // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes day 2 at
    // midnight.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++whole;
    }
    std::int64_t year;
    unsigned month;
    unsigned day;
    civilFromDays(whole - 25569, year, month, day);
    // The range test above lets 2958466 through, which is 10000-01-01, and civilText has room for
    // four digits.
    if (year < 1 || year > 9999) return std::nullopt;
    return civilText(year, month, day, seconds);
}

// Reads "days:ticks:" and ignores what follows the second colon. Days count from 0001-01-01, ticks
// are ten-millionths of a second: 719162 and 432000000000 give 1970-01-01T12:00:00.
std::optional<std::string> formatExtendedDateTime(const ExtendedDateTime& value) {
    const std::string& text = value.text;
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    // Both numbers need at least one digit, and at most 19 so that stoull cannot overflow.
    if (second == std::string::npos || first == 0 || second - first < 2 || first > 19 ||
        second - first - 1 > 19) {
        return std::nullopt;
    }
    const auto digitsOnly = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view daysText = std::string_view(text).substr(0, first);
    const std::string_view ticksText = std::string_view(text).substr(first + 1, second - first - 1);
    // stoull would accept leading blanks and signs, so these are ruled out first.
    if (!digitsOnly(daysText) || !digitsOnly(ticksText)) return std::nullopt;
    const std::uint64_t days = std::stoull(std::string(daysText));
    const std::uint64_t ticks = std::stoull(std::string(ticksText));
    constexpr std::uint64_t kTicksPerDay = 864000000000ULL;
    constexpr std::int64_t kDaysTo1970 = 719162;
    if (days > 3652058 || ticks >= kTicksPerDay) return std::nullopt;  // up to 9999-12-31
    std::int64_t year;
    unsigned month;
    unsigned day;
    civilFromDays(static_cast<std::int64_t>(days) - kDaysTo1970, year, month, day);
    const std::uint64_t seconds = ticks / 10000000;
    const std::uint64_t fraction = ticks % 10000000;
    std::string result = civilText(year, month, day, static_cast<std::int64_t>(seconds));
    char out[16];
    if (fraction != 0) {
        // Seven digits with leading zeros keep the place value: 5000 ticks print as ".0005000". A
        // zero fraction is left out.
        std::snprintf(out, sizeof out, ".%07llu", static_cast<unsigned long long>(fraction));
        result += out;
    }
    return result;
}

char* writeDecimal(char* at, std::uint64_t value) {
    if (value < 100'000'000) {
        // The count apart from the digits: what is written next waits only for where this
        // ends, so that is found first, in a few steps.
        const int count = digitCount(static_cast<std::uint32_t>(value));
        // Eight digits, leading zeros too, from four pairs found side by side rather than one
        // after another, put together in a register (a load of stores just made would wait
        // for them); the first digit in the lowest byte, as the machine stores it (bytes.h).
        const auto high = static_cast<std::uint32_t>(value / 10000);
        const auto low = static_cast<std::uint32_t>(value % 10000);
        const std::uint64_t digits = digitPairAt(high / 100) | digitPairAt(high % 100) << 16 |
                                     digitPairAt(low / 100) << 32 | digitPairAt(low % 100) << 48;
        const std::uint64_t kept = digits >> (8 * (8 - count));
        std::memcpy(at, &kept, 8);
        return at + count;
    }
    // The count from the count of bits: 1233 / 4096 is just over log10 of 2.
    const int guess = (std::bit_width(value) * 1233) >> 12;
    const int count = guess + (value >= kPowersOfTen[static_cast<std::size_t>(guess)] ? 1 : 0);
    char* const end = at + count;
    char* first = end;
    while (value >= 100) {
        first -= 2;
        std::memcpy(first, &kDigitPairs[2 * (value % 100)], 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(first - 2, &kDigitPairs[2 * value], 2);
    } else {
        first[-1] = static_cast<char>('0' + value);
    }
    return end;
}

char* writeCurrency(char* at, Currency value) {
    const bool negative = value.tenThousandths < 0;
    // Negate as unsigned so that the smallest value survives.
    std::uint64_t magnitude = static_cast<std::uint64_t>(value.tenThousandths);
    if (negative) magnitude = ~magnitude + 1;
    // By hand rather than through a stream: an export formats one of these per row.
    if (negative) *at++ = '-';
    at = writeDecimal(at, magnitude / 10000);
    *at++ = '.';
    const auto fraction = static_cast<unsigned>(magnitude % 10000);
    std::memcpy(at, &kDigitPairs[2 * (fraction / 100)], 2);
    std::memcpy(at + 2, &kDigitPairs[2 * (fraction % 100)], 2);
    return at + 4;
}

std::string formatCurrency(Currency value) {
    char text[kCurrencyChars];
    return std::string(text, writeCurrency(text, value));
}

std::string formatGuid(const Guid& value) {
    const auto& b = value.bytes;
    char text[40];
    // The first three groups are stored low byte first and are reversed here; the last eight bytes
    // print in order. parseGuid makes the matching swaps.
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string base64(const Binary& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 so that nothing wraps below zero for inputs shorter than three bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One byte left gives two characters and two pads: "M" becomes "TQ==". Two bytes left give
    // three and one: "Ma" becomes "TWE=".
    if (i + 1 == bytes.size()) {
        const std::uint32_t n = bytes[i] << 16;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

}  // namespace jet
