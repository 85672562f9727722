#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "jet/value.h"

namespace jet {

struct Column;

// The text form of values for people and scripts, the same for every front end, in one fixed
// locale: text as it stands (UTF-8), numbers as the C locale writes them (shortest form that
// reads back the same), currency with up to four decimals, dates as "YYYY-MM-DD HH:MM:SS",
// yes/no as "True"/"False", GUIDs in braces, decimals as their digits. An Error for NULL, binary
// data and the like, which have no text form.
std::string formatValueText(const Value& value, const Column& column);

// The value of the column's type that the text stands for, read as formatValueText writes it;
// blanks around a number, date, yes/no or GUID are dropped, dates are also read as "YYYY-MM-DD"
// or "YYYY-MM-DD HH:MM" (and must exist), yes/no also as "Yes"/"No" in any letter case or a whole
// number. An Error when the text stands for no value of the type, or the type has no text form.
Value parseValueText(const Column& column, std::string_view text);

// UTF-16 to UTF-8 and back; an unpaired surrogate or malformed byte becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
void appendUtf8(std::string& out, std::u16string_view text);
// writeUtf8Character for a surrogate at text[i]: a pair, or an unpaired one (U+FFFD).
char* writeUtf8Surrogate(char* at, std::u16string_view text, std::size_t& i);
// Writes the character that starts at text[i] as UTF-8 (at most four bytes) and returns the end of
// what it wrote; a surrogate pair moves i on to its second half. Inline: exports and text
// conversions run it for every character.
inline char* writeUtf8Character(char* at, std::u16string_view text, std::size_t& i) {
    const char16_t c = text[i];
    if (c < 0x80) {
        *at++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *at++ = static_cast<char>(0xC0 | (c >> 6));
        *at++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c > 0xDFFF) {
        *at++ = static_cast<char>(0xE0 | (c >> 12));
        *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Through a copy: were i's own address passed on, callers would keep it in memory.
        std::size_t index = i;
        at = writeUtf8Surrogate(at, text, index);
        i = index;
    }
    return at;
}
std::u16string fromUtf8(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS", rounded to the second; the whole days count from 1899-12-30 and the
// fraction is the time of day, also for dates before 1899-12-30. Empty when outside the years
// 1 to 9999 (or not a number).
std::optional<std::string> formatDateTime(DateTime value);

// The stored "days:ticks:precision" (days since 0001-01-01, ticks of 100 ns) as
// "YYYY-MM-DDTHH:MM:SS" with ".fffffff" when the ticks have a fraction of a second; empty when
// the stored text is not of that form.
std::optional<std::string> formatExtendedDateTime(const ExtendedDateTime& value);

// The decimal digits of `value` written at `at`, which has room for kDecimalChars; returns the
// end. By hand, two digits a step: an export writes numbers of every row.
inline constexpr int kDecimalChars = 20;  // 18446744073709551615
char* writeDecimal(char* at, std::uint64_t value);

// Exact digits: "-12.3400" (currency always has four decimals).
std::string formatCurrency(Currency value);
// The same written at `at`, which has room for kCurrencyChars; returns the end.
inline constexpr std::size_t kCurrencyChars = 24;  // "-922337203685477.5808" and to spare
char* writeCurrency(char* at, Currency value);

// "{01234567-89AB-CDEF-0123-456789ABCDEF}", the first three groups little-endian as stored.
std::string formatGuid(const Guid& value);

std::string base64(const Binary& bytes);

// The type as Access's SQL names it: "TEXT", "LONG", "MEMO", "YESNO", ...
const char* columnTypeName(ColumnType type);
// The type as Access's table design names it, for messages: "Text", "Long Integer", ...
const char* columnTypeLabel(ColumnType type);

}  // namespace jet
