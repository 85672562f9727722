#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "jet/value.h"

namespace jet {

// UTF-16 to UTF-8 and back; an unpaired surrogate or malformed byte becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
void appendUtf8(std::string& out, std::u16string_view text);
// Writes the character that starts at text[i] as UTF-8 (at most four bytes) and returns the end of
// what it wrote; a surrogate pair moves i on to its second half.
char* writeUtf8Character(char* at, std::u16string_view text, std::size_t& i);
std::u16string fromUtf8(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS", rounded to the second; the whole days count from 1899-12-30 and the
// fraction is the time of day, also for dates before 1899-12-30. Empty when outside the years
// 1 to 9999 (or not a number).
std::optional<std::string> formatDateTime(DateTime value);

// The stored "days:ticks:precision" (days since 0001-01-01, ticks of 100 ns) as
// "YYYY-MM-DDTHH:MM:SS" with ".fffffff" when the ticks have a fraction of a second; empty when
// the stored text is not of that form.
std::optional<std::string> formatExtendedDateTime(const ExtendedDateTime& value);

// Exact digits: "-12.3400" (currency always has four decimals).
std::string formatCurrency(Currency value);

// "{01234567-89AB-CDEF-0123-456789ABCDEF}", the first three groups little-endian as stored.
std::string formatGuid(const Guid& value);

std::string base64(const Binary& bytes);

// The type as Access's SQL names it: "TEXT", "LONG", "MEMO", "YESNO", ...
const char* columnTypeName(ColumnType type);

}  // namespace jet
