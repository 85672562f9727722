/*
 * Values are checked against their column and turned into the bytes a row stores. encode is the
 * entry: it refuses what the column cannot take, resets the caller's EncodedValue, then fills it
 * by column type. Text goes through encodeText, which applies the column's length limit, while
 * memo text is converted directly and flagged as a long value. Both end in toCodePage for Jet 3
 * and in appendJet4Text otherwise. Failures are thrown as an Error that starts with the column's
 * name.
 */
#include "table/value_encoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "jet/value_text.h"

namespace jet {
namespace {

// The width written is that of T, so the type passed in decides the stored size: an int16_t of 258
// appends 02 01, the same number as an int32_t appends 02 01 00 00.
template <typename T>
void appendLittleEndian(std::vector<std::uint8_t>& out, T value) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // the engine runs on little-endian machines only
    out.insert(out.end(), raw, raw + sizeof(T));
}

}  // namespace

void appendJet4Text(const std::u16string& text, bool compressible, std::vector<std::uint8_t>& out) {
    // Below three characters the two-byte marker saves nothing: two characters take 4 bytes either
    // way, three take 5 instead of 6.
    bool oneByte = compressible && text.size() >= 3 && text.size() <= 1024;
    for (std::size_t i = 0; oneByte && i < text.size(); ++i) {
        // One character outside the range sends the whole text to two bytes each. U+0000 is
        // excluded because a 0x00 byte is the toggle inside compressed text.
        oneByte = text[i] >= 0x01 && text[i] <= 0xFF;
    }
    if (oneByte) {
        out.reserve(out.size() + text.size() + 2);
        out.push_back(0xFF);
        out.push_back(0xFE);
        // "abc" becomes FF FE 61 62 63.
        for (char16_t c : text) out.push_back(static_cast<std::uint8_t>(c));
        return;
    }
    out.reserve(out.size() + text.size() * 2);
    // Works on UTF-16 code units, low byte first, so a surrogate pair takes four bytes.
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

std::vector<std::uint8_t> encodeJet4Text(const std::u16string& text, bool compressible) {
    std::vector<std::uint8_t> out;
    appendJet4Text(text, compressible, out);
    return out;
}

ValueEncoder::ValueEncoder(const FormatLayout& layout, int codePage)
    : layout_(layout), codePage_(codePage) {}

std::string ValueEncoder::where(const ColumnDefinition& column) const {
    return "column " + column.column.name;
}

void ValueEncoder::encode(const ColumnDefinition& column, const Value& value,
                          EncodedValue& out) const {
    const Column& c = column.column;
    // Tested before null, so an autonumber column refuses a null as well.
    if (c.autonumber) throw Error(where(column) + ": an autonumber column cannot be changed");
    if (isNull(value)) {
        if (!c.nullable) throw Error(where(column) + ": the column requires a value");
        out.present = false;
        // clear keeps the vector's capacity, which lets one EncodedValue serve many rows without
        // allocating anew.
        out.bytes.clear();
        out.longValue = false;
        return;
    }
    // A lambda, so that the message is built only when a case throws it.
    const auto wrongType = [&] {
        return Error(where(column) + ": the value does not suit a " + columnTypeLabel(c.type) +
                     " column");
    };
    // The caller's object may still hold the previous column's result, so all three members are
    // set here and the cases change just what differs.
    out.present = true;
    out.bytes.clear();
    out.longValue = false;
    switch (c.type) {
        case ColumnType::Boolean:
            if (!std::holds_alternative<bool>(value)) throw wrongType();
            // The value is the flag itself and bytes stay empty, so false encodes exactly like
            // null. ValueDecoder reads it back with row.present.
            out.present = std::get<bool>(value);
            return;
        case ColumnType::Byte:
            if (!std::holds_alternative<std::uint8_t>(value)) throw wrongType();
            out.bytes.push_back(std::get<std::uint8_t>(value));
            return;
        case ColumnType::Integer:
            if (!std::holds_alternative<std::int16_t>(value)) throw wrongType();
            appendLittleEndian(out.bytes, std::get<std::int16_t>(value));
            return;
        case ColumnType::Long:
            // The variant must hold exactly this type. There is no widening, so an int16_t is
            // refused for a Long column even though it would fit.
            if (!std::holds_alternative<std::int32_t>(value)) throw wrongType();
            appendLittleEndian(out.bytes, std::get<std::int32_t>(value));
            return;
        case ColumnType::BigInt:
            if (!std::holds_alternative<std::int64_t>(value)) throw wrongType();
            appendLittleEndian(out.bytes, std::get<std::int64_t>(value));
            return;
        case ColumnType::Currency:
            if (!std::holds_alternative<Currency>(value)) throw wrongType();
            appendLittleEndian(out.bytes, std::get<Currency>(value).tenThousandths);
            return;
        case ColumnType::Single:
            if (!std::holds_alternative<float>(value)) throw wrongType();
            appendLittleEndian(out.bytes, std::get<float>(value));
            return;
        case ColumnType::Double:
            if (!std::holds_alternative<double>(value)) throw wrongType();
            appendLittleEndian(out.bytes, std::get<double>(value));
            return;
        case ColumnType::DateTime:
            if (!std::holds_alternative<DateTime>(value)) throw wrongType();
            appendLittleEndian(out.bytes, std::get<DateTime>(value).days);
            return;
        case ColumnType::Guid: {
            if (!std::holds_alternative<Guid>(value)) throw wrongType();
            const auto& bytes = std::get<Guid>(value).bytes;
            // Stored order, as ValueDecoder reads it; no bytes are swapped here.
            out.bytes.assign(bytes.begin(), bytes.end());
            return;
        }
        case ColumnType::Text:
            if (!std::holds_alternative<std::u16string>(value)) throw wrongType();
            if (c.fixedLength) {
                throw Error(where(column) + ": writing fixed-length text is not supported");
            }
            encodeText(column, std::get<std::u16string>(value), out.bytes);
            return;
        case ColumnType::Memo: {
            if (!std::holds_alternative<std::u16string>(value)) throw wrongType();
            const std::u16string& text = std::get<std::u16string>(value);
            // No length limit is applied to a memo, unlike Text.
            out.bytes = layout_.format == Format::Jet3 ? toCodePage(column, text)
                                                       : encodeJet4Text(text, c.compressedUnicode);
            out.longValue = true;
            return;
        }
        case ColumnType::Ole:
            if (!std::holds_alternative<Binary>(value)) throw wrongType();
            out.bytes = std::get<Binary>(value);
            out.longValue = true;
            return;
        default:
            throw Error(where(column) + ": writing " + columnTypeLabel(c.type) +
                        " values is not supported");
    }
}

void ValueEncoder::encodeText(const ColumnDefinition& column, const std::u16string& text,
                              std::vector<std::uint8_t>& out) const {
    const Column& c = column.column;
    if (layout_.format == Format::Jet3) {
        // Converted before measuring, because the Jet 3 limit counts stored bytes and a character
        // can take more than one in some code pages.
        out = toCodePage(column, text);
        if (out.size() > static_cast<std::size_t>(c.size)) {
            throw Error(where(column) + ": the text takes " + std::to_string(out.size()) +
                        " bytes; the column holds at most " + std::to_string(c.size));
        }
        return;
    }
    // The size is in bytes at two a character: 510 allows 255 characters. Compression does not
    // raise the limit, as the count is taken from the text before encoding.
    const std::size_t capacity = static_cast<std::size_t>(c.size) / 2;
    if (text.size() > capacity) {
        throw Error(where(column) + ": the text is " + std::to_string(text.size()) +
                    " characters long; the column holds at most " + std::to_string(capacity));
    }
    // Appends, and so relies on encode having cleared the buffer.
    appendJet4Text(text, c.compressedUnicode, out);
}

std::vector<std::uint8_t> ValueEncoder::toCodePage(const ColumnDefinition& column,
                                                   const std::u16string& text) const {
    const std::string target = "CP" + std::to_string(codePage_);
    // Naming the byte order matches the low-byte-first input built below and means that no byte
    // order mark is expected.
    const iconv_t converter = ::iconv_open(target.c_str(), "UTF-16LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw Error(where(column) + ": code page " + std::to_string(codePage_) +
                    " is not available for writing");
    }
    // Closes the converter on each way out from here, the throw below included.
    const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, ::iconv_close);
    std::vector<char> in(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        in[2 * i] = static_cast<char>(text[i] & 0xFF);
        in[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    // Four bytes a code unit and four to spare. A buffer that is too small would make iconv fail,
    // and the text would then be refused as if a character could not be stored.
    std::vector<char> out(text.size() * 4 + 4);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        throw Error(where(column) + ": the text has a character that code page " +
                    std::to_string(codePage_) + " cannot store");
    }
    // iconv has moved outPtr past the last byte written, so the range ends there and leaves out
    // the unused tail.
    return {out.data(), outPtr};
}

}  // namespace jet
