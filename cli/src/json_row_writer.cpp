#include "json_row_writer.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Four UTF-16 units read as one number, the first in its lowest 16 bits (as bytes.h, this
// takes the machine to be little-endian).
std::uint64_t fourUnitsAt(const char16_t* units) {
    std::uint64_t four;
    std::memcpy(&four, units, 8);
    return four;
}

// The top bit of each unit's 16 bits set where the unit is not ASCII written as it stands
// (non-ASCII, a control, the quote, the backslash). A flag may be wrong only above the lowest
// set one, where a subtraction borrowed: the lowest is always right, and only it is used.
std::uint64_t unitsNotPlain(std::uint64_t units) {
    constexpr std::uint64_t kEach = 0x0001000100010001;
    constexpr std::uint64_t kLow = 0x7F80 * kEach;
    const std::uint64_t nonAscii = ((units & kLow) + kLow) | units;
    const std::uint64_t control = units - 0x20 * kEach;
    const std::uint64_t quote = (units ^ ('"' * kEach)) - kEach;
    const std::uint64_t backslash = (units ^ ('\\' * kEach)) - kEach;
    return (nonAscii | control | quote | backslash) & (0x8000 * kEach);
}

// The low byte of each of four units, in order; the ASCII ones are their UTF-8.
std::uint32_t asciiBytesOf(std::uint64_t units) {
    const std::uint64_t pairs = (units | (units >> 8)) & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>(pairs | (pairs >> 16));
}

}  // namespace

JsonRowWriter::JsonRowWriter(std::FILE* out, const std::vector<jet::Column>& columns)
    : out_(out), buffer_(new char[kBufferSize]), capacity_(kBufferSize) {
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
[[gnu::always_inline]] inline void JsonRowWriter::appendKey(const Key& key) {
    char* const at = reserve(key.size + kKeyStep);
    const char* const from = key.padded.data();
    std::memcpy(at, from, kKeyStep);
    for (std::size_t done = kKeyStep; done < key.size; done += kKeyStep) {
        std::memcpy(at + done, from + done, kKeyStep);
    }
    used_ += key.size;
}

JsonRowWriter::~JsonRowWriter() {
    flush();
}

void JsonRowWriter::flush() {
    if (used_ != 0) std::fwrite(buffer_.get(), 1, used_, out_);
    used_ = 0;
    std::fflush(out_);
}

char* JsonRowWriter::makeRoom(std::size_t bytes) {
    std::fwrite(buffer_.get(), 1, used_, out_);
    used_ = 0;
    if (bytes > capacity_) {
        capacity_ = bytes;
        buffer_.reset(new char[capacity_]);
    }
    return buffer_.get();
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

// UTF-16 straight to escaped UTF-8; an unpaired surrogate becomes U+FFFD.
void JsonRowWriter::appendString(std::u16string_view text) {
    char* const start = reserve(6 * text.size() + 2);
    char* at = start;
    *at++ = '"';
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const char16_t c = text[i];
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            // Chinese text is nearly all of this kind: its three bytes in one store of four,
            // the fourth overwritten next.
            const std::uint32_t bytes = 0x008080E0u | (c >> 12) | ((c << 2) & 0x3F00u) |
                                        ((static_cast<std::uint32_t>(c) << 16) & 0x3F0000u);
            std::memcpy(at, &bytes, 4);
            at += 3;
            ++i;
        } else if (c >= 0x80) {
            at = jet::writeUtf8Character(at, text, i);
            ++i;
        } else if (size - i >= 4 && unitsNotPlain(fourUnitsAt(text.data() + i)) == 0) {
            // A run of ASCII, four units a step.
            const std::uint32_t bytes = asciiBytesOf(fourUnitsAt(text.data() + i));
            std::memcpy(at, &bytes, 4);
            at += 4;
            i += 4;
        } else if (kEscaped[c]) {
            at = writeEscaped(at, c);
            ++i;
        } else {
            *at++ = static_cast<char>(c);
            ++i;
        }
    }
    *at++ = '"';
    used_ += static_cast<std::size_t>(at - start);
}

void JsonRowWriter::write(const std::vector<jet::Value>& row) {
    if (keys_.empty()) append("{");
    // Counted once: the buffer's bytes may alias anything, so row.size() would be read again
    // after every write.
    const std::size_t count = std::min(row.size(), keys_.size());
    for (std::size_t i = 0; i < count; ++i) {
        appendKey(keys_[i]);
        // Text and NULL, most values, tested first and written without a call.
        const jet::Value& value = row[i];
        if (const auto* text = std::get_if<std::u16string>(&value)) {
            appendString(std::u16string_view(*text));
        } else if (jet::isNull(value)) {
            append("null");
        } else {
            appendValue(value);
        }
    }
    append("}\n");
}

void JsonRowWriter::appendInteger(std::int64_t value) {
    char* const start = reserve(jet::kDecimalChars + 1);
    char* at = start;
    // Negated as unsigned, so that the smallest value survives.
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *at++ = '-';
        magnitude = ~magnitude + 1;
    }
    at = jet::writeDecimal(at, magnitude);
    used_ += static_cast<std::size_t>(at - start);
}

void JsonRowWriter::appendCurrency(jet::Currency value) {
    // Digits, a sign and a point: nothing to escape.
    char* const start = reserve(jet::kCurrencyChars + 2);
    char* at = start;
    *at++ = '"';
    at = jet::writeCurrency(at, value);
    *at++ = '"';
    used_ += static_cast<std::size_t>(at - start);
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
