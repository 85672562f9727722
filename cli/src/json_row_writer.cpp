#include "json_row_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "jet/value_text.h"

namespace cli {
namespace {

// Small enough to stay in the processor's cache, and to need few pages of fresh memory (each
// first touched costs a fault); a write to the output of 64 KB costs little beside it.
constexpr std::size_t kBufferSize = 64 << 10;
constexpr std::size_t kKeyStep = 16;
constexpr char kHex[] = "0123456789abcdef";

// The ASCII characters JSON strings escape: controls, the quote and the backslash.
constexpr std::array<bool, 128> kEscaped = [] {
    std::array<bool, 128> escaped{};
    for (char32_t c = 0; c < 0x20; ++c) escaped[c] = true;
    escaped['"'] = true;
    escaped['\\'] = true;
    return escaped;
}();

bool needsEscape(char32_t c) {
    return c < 0x80 && kEscaped[c];
}

// Writes the JSON escape of `c` (at most six bytes) and returns the end.
char* writeEscaped(char* at, char32_t c) {
    *at++ = '\\';
    switch (c) {
        case '"':
            *at++ = '"';
            break;
        case '\\':
            *at++ = '\\';
            break;
        case '\n':
            *at++ = 'n';
            break;
        case '\r':
            *at++ = 'r';
            break;
        case '\t':
            *at++ = 't';
            break;
        default:
            *at++ = 'u';
            *at++ = '0';
            *at++ = '0';
            *at++ = kHex[c >> 4];
            *at++ = kHex[c & 15];
    }
    return at;
}

// By the top ten bits of a unit of three bytes of UTF-8: its first two bytes, and the marker
// bits of its third.
constexpr std::array<std::uint32_t, 1024> kThreeByteHeads = [] {
    std::array<std::uint32_t, 1024> heads{};
    for (std::uint32_t top = 0; top < 1024; ++top) {
        heads[top] = (0xE0u | (top >> 6)) | (0x80u | (top & 0x3Fu)) << 8 | 0x80u << 16;
    }
    return heads;
}();

bool takesThreeBytes(char16_t c) {
    return c >= 0x800 && (c < 0xD800 || c > 0xDFFF);
}

bool isPlainAscii(char16_t c) {
    return c < 0x80 && !kEscaped[c];
}

// UTF-16 straight to escaped UTF-8 between quotes, at most 6 bytes a unit and 2; an unpaired
// surrogate becomes U+FFFD. Runs of Chinese characters and of plain ASCII, nearly all of a
// text, each in a loop of its own that tests one thing a unit. Inlined into write(), which
// calls it for most values: the call and its saved registers cost about a short text's work.
[[gnu::always_inline]] inline char* writeText(char* at, std::u16string_view text) {
    *at++ = '"';
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        char16_t c = text[i];
        if (takesThreeBytes(c)) {
            do {
                // Three bytes in one store of four, the fourth overwritten next.
                const std::uint32_t bytes = kThreeByteHeads[c >> 6] | (c & 0x3Fu) << 16;
                std::memcpy(at, &bytes, 4);
                at += 3;
            } while (++i < size && takesThreeBytes(c = text[i]));
        } else if (isPlainAscii(c)) {
            do {
                *at++ = static_cast<char>(c);
            } while (++i < size && isPlainAscii(c = text[i]));
        } else {
            at = c >= 0x80 ? jet::writeUtf8Character(at, text, i) : writeEscaped(at, c);
            ++i;
        }
    }
    *at++ = '"';
    return at;
}

// At most kDecimalChars + 1 bytes.
char* writeInteger(char* at, std::int64_t value) {
    // Negated as unsigned, so that the smallest value survives.
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *at++ = '-';
        magnitude = ~magnitude + 1;
    }
    return jet::writeDecimal(at, magnitude);
}

// At most kCurrencyChars + 2 bytes: digits, a sign and a point, nothing to escape.
char* writeQuotedCurrency(char* at, jet::Currency value) {
    *at++ = '"';
    at = jet::writeCurrency(at, value);
    *at++ = '"';
    return at;
}

// Room enough for a key's step past its end, and for any value written in place other than
// text: a whole number, currency, null, and the end of the line.
constexpr std::size_t kValueRoom = 64;
static_assert(kValueRoom >= jet::kCurrencyChars + 2 + 2 &&
              kValueRoom >= jet::kDecimalChars + 1 + 2);

}  // namespace

JsonRowWriter::JsonRowWriter(std::FILE* out, const std::vector<jet::Column>& columns,
                             WhenFull whenFull)
    : out_(out), whenFull_(whenFull), buffer_(new char[kBufferSize]), capacity_(kBufferSize) {
    // Each key carries what precedes it: "{" for the first, "," for the others.
    for (const jet::Column& column : columns) {
        const std::size_t start = used_;
        append(keys_.empty() ? "{" : ",");
        appendString(column.name);
        append(":");
        std::string key(buffer_.get() + start, used_ - start);
        key.append(kKeyStep - 1, '\0');
        keys_.push_back({std::move(key), used_ - start});
        used_ = start;
    }
}

// A key is copied in steps of kKeyStep bytes, each a move of a register or two where a call to
// memcpy for its length would cost more than the copy; the padding and the room reserved past
// the key take what the last step copies beyond it.
// Inlined into write(): most keys take one step, and a call would cost more than the copy.
[[gnu::always_inline]] inline char* JsonRowWriter::writeKey(char* at, const Key& key) {
    const char* const from = key.padded.data();
    std::memcpy(at, from, kKeyStep);
    for (std::size_t done = kKeyStep; done < key.size; done += kKeyStep) {
        std::memcpy(at + done, from + done, kKeyStep);
    }
    return at + key.size;
}

JsonRowWriter::~JsonRowWriter() {
    if (whenFull_ == WhenFull::Write) flush();
}

void JsonRowWriter::flush() {
    if (used_ != 0) std::fwrite(buffer_.get(), 1, used_, out_);
    used_ = 0;
    std::fflush(out_);
}

char* JsonRowWriter::makeRoom(std::size_t bytes) {
    if (whenFull_ == WhenFull::Write) {
        std::fwrite(buffer_.get(), 1, used_, out_);
        used_ = 0;
    }
    if (used_ + bytes > capacity_) {
        const std::size_t capacity = std::max(2 * capacity_, used_ + bytes);
        std::unique_ptr<char[]> buffer(new char[capacity]);
        std::memcpy(buffer.get(), buffer_.get(), used_);
        buffer_ = std::move(buffer);
        capacity_ = capacity;
    }
    return buffer_.get() + used_;
}

void JsonRowWriter::appendString(std::string_view utf8) {
    char* const start = reserve(6 * utf8.size() + 2);
    char* at = start;
    *at++ = '"';
    for (const char c : utf8) {
        if (needsEscape(static_cast<unsigned char>(c))) {
            at = writeEscaped(at, static_cast<unsigned char>(c));
        } else {
            *at++ = c;
        }
    }
    *at++ = '"';
    used_ += static_cast<std::size_t>(at - start);
}

void JsonRowWriter::appendString(std::u16string_view text) {
    char* const start = reserve(6 * text.size() + 2);
    used_ += static_cast<std::size_t>(writeText(start, text) - start);
}

void JsonRowWriter::write(const std::vector<jet::Value>& row) {
    if (keys_.empty()) append("{");
    // Counted once: the buffer's bytes may alias anything, so row.size() would be read again
    // after every write.
    const std::size_t count = std::min(row.size(), keys_.size());
    // The write position is kept here, where the bytes written cannot alias it: kept in a
    // member, it would be stored and read again around every byte, each value waiting for that.
    char* at = buffer_.get() + used_;
    char* end = buffer_.get() + capacity_;
    for (std::size_t i = 0; i < count; ++i) {
        const Key& key = keys_[i];
        const jet::Value& value = row[i];
        const auto* const text = std::get_if<std::u16string>(&value);
        const std::size_t room = key.size + kValueRoom + (text ? 6 * text->size() : 0);
        if (static_cast<std::size_t>(end - at) < room) {
            used_ = static_cast<std::size_t>(at - buffer_.get());
            at = makeRoom(room);
            end = buffer_.get() + capacity_;
        }
        at = writeKey(at, key);
        // Text, NULL, whole numbers and currency, most values, written here without a call to
        // the general case.
        if (text) {
            at = writeText(at, *text);
        } else if (jet::isNull(value)) {
            std::memcpy(at, "null", 4);
            at += 4;
        } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
            at = writeInteger(at, *number);
        } else if (const auto* currency = std::get_if<jet::Currency>(&value)) {
            at = writeQuotedCurrency(at, *currency);
        } else {
            used_ = static_cast<std::size_t>(at - buffer_.get());
            appendValue(value);
            at = buffer_.get() + used_;
            end = buffer_.get() + capacity_;
        }
    }
    // After a value written in place, kValueRoom left room for this; not always after others.
    if (end - at < 2) {
        used_ = static_cast<std::size_t>(at - buffer_.get());
        at = makeRoom(2);
    }
    std::memcpy(at, "}\n", 2);
    used_ = static_cast<std::size_t>(at + 2 - buffer_.get());
}

void JsonRowWriter::appendInteger(std::int64_t value) {
    char* const start = reserve(jet::kDecimalChars + 1);
    used_ += static_cast<std::size_t>(writeInteger(start, value) - start);
}

void JsonRowWriter::appendCurrency(jet::Currency value) {
    char* const start = reserve(jet::kCurrencyChars + 2);
    used_ += static_cast<std::size_t>(writeQuotedCurrency(start, value) - start);
}

void JsonRowWriter::appendValue(const jet::Value& value) {
    const auto number = [this](auto n) {
        char* const at = reserve(64);
        used_ += static_cast<std::size_t>(std::to_chars(at, at + 64, n).ptr - at);
    };
    const auto floating = [&](auto n) {
        if (std::isnan(n)) {
            append("\"NaN\"");
        } else if (std::isinf(n)) {
            append(n > 0 ? "\"Infinity\"" : "\"-Infinity\"");
        } else {
            number(n);
        }
    };
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                append("null");
            } else if constexpr (std::is_same_v<T, bool>) {
                append(v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                floating(v);
            } else if constexpr (std::is_integral_v<T>) {
                appendInteger(v);
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                appendCurrency(v);
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                if (const auto text = jet::formatDateTime(v)) {
                    appendString(*text);
                } else {
                    append("\"");
                    floating(v.days);
                    append("\"");
                }
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                appendString(jet::formatGuid(v));
            } else if constexpr (std::is_same_v<T, jet::Decimal>) {
                appendString(v.digits);
            } else if constexpr (std::is_same_v<T, jet::ExtendedDateTime>) {
                appendString(jet::formatExtendedDateTime(v).value_or(v.text));
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                appendString(std::u16string_view(v));
            } else if constexpr (std::is_same_v<T, jet::Binary>) {
                appendString(jet::base64(v));
            }
        },
        value);
}

}  // namespace cli
