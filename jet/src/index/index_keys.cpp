#include "index/index_keys.h"

#include <array>
#include <cstring>
#include <span>

#include "index/general_legacy_codes.h"

namespace jet {
namespace {

// General 97 codes of U+0020..U+007E, from the published table index_codes_gen_97.txt of
// Jackcess (Apache License 2.0; see NOTICE): one byte each, letters one code for both cases.
constexpr std::array<std::uint8_t, 95> kGeneral97AsciiCodes = {
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20,
    0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
    0x27, 0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x72,
    0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x28, 0x29, 0x2A, 0x2B, 0x2C,
    0x2D, 0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x72,
    0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2E, 0x2F, 0x30, 0x31};

// Control characters share one code, tab that of the blank (U+0000, which the table ignores,
// and U+001A, met in no key Access wrote, are refused by the caller).
std::uint8_t general97Code(char16_t c) {
    if (c == u'\t') return kGeneral97AsciiCodes[0];
    if (c < 0x20 || c == 0x7F) return 0x10;
    return kGeneral97AsciiCodes[c - 0x20];
}

constexpr std::uint8_t kValueFlag = 0x7F, kNullFlag = 0x00;
constexpr std::uint8_t kDescendingValueFlag = 0x80, kDescendingNullFlag = 0xFF;

template <typename T>
void appendSignFlipped(std::vector<std::uint8_t>& out, T value) {
    using Unsigned = std::make_unsigned_t<T>;
    const auto bits =
        static_cast<Unsigned>(static_cast<Unsigned>(value) ^ (Unsigned{1} << (sizeof(T) * 8 - 1)));
    for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

// Floating-point numbers and dates: big-endian, the sign bit flipped for positives and every
// bit inverted for negatives, so that keys sort as the numbers do.
template <typename T, typename Bits>
void appendFloat(std::vector<std::uint8_t>& out, T value) {
    static_assert(sizeof(T) == sizeof(Bits));
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr Bits kSign = Bits{1} << (sizeof(Bits) * 8 - 1);
    bits = (bits & kSign) ? static_cast<Bits>(~bits) : static_cast<Bits>(bits ^ kSign);
    for (int i = static_cast<int>(sizeof(Bits)) - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

// A GUID in its text order (the first three fields are stored little-endian), written as
// binary keys are: 8-byte segments, each followed by 0x09 when more follows, else by the
// number of bytes in it.
void appendGuid(std::vector<std::uint8_t>& out, const Guid& guid) {
    const auto& b = guid.bytes;
    out.insert(out.end(), {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6]});
    out.push_back(0x09);
    out.insert(out.end(), b.begin() + 8, b.end());
    out.push_back(0x08);
}

// The international section: per inline-coded character its extra bytes, 0x02 where it has
// none (trailing ones left out at the end).
struct ExtraSection {
    std::vector<std::uint8_t> bytes;
    std::size_t characters = 0;  // inline-coded characters the section has reached
    bool started = false;
};

constexpr std::uint8_t kEndOfText = 0x01, kEndOfKey = 0x00, kNoExtra = 0x02;

void addExtra(ExtraSection& extra, std::size_t before, std::span<const std::uint8_t> bytes) {
    extra.started = true;
    if (extra.characters < before) {
        extra.bytes.insert(extra.bytes.end(), before - extra.characters, kNoExtra);
        extra.characters = before;
    }
    extra.bytes.insert(extra.bytes.end(), bytes.begin(), bytes.end());
    ++extra.characters;
}

// An unprintable character's group: its position (counted in the international section when
// there is one, else in inline-coded characters), 0x06 and its code.
void addUnprintable(std::vector<std::uint8_t>& out, const ExtraSection& extra, std::size_t before,
                    std::uint8_t code) {
    const std::size_t count =
        extra.started ? extra.bytes.size() + (before - extra.characters) : before;
    const std::size_t position = 0x8000 | (7 + 4 * count);
    out.insert(out.end(), {static_cast<std::uint8_t>(position >> 8),
                           static_cast<std::uint8_t>(position), 0x06, code});
}

// The marks of the marked international characters, three 2-bit marks a byte under 0x80,
// trailing marks 3 left out, then a fixed suffix.
void appendMarks(std::vector<std::uint8_t>& out, std::vector<std::uint8_t> marks) {
    while (!marks.empty() && marks.back() == 0x03) marks.pop_back();
    for (std::size_t i = 0; i < marks.size(); i += 3) {
        std::uint8_t byte = 0x80;
        for (std::size_t j = 0; j < 3 && i + j < marks.size(); ++j) {
            byte = static_cast<std::uint8_t>(byte | marks[i + j] << (2 * (2 - j)));
        }
        out.push_back(byte);
    }
    out.insert(out.end(), {0xFF, 0x02, 0x80, 0xFF, 0x80});
}

// The letters that sort as two (ß as "ss", æ, þ, œ, ĳ, the dz, lj and nj digraphs, the ﬀ
// ligatures).
bool sortsAsTwoLetters(char16_t c) {
    if (c < 0x00C6) return false;  // most characters of most keys: ASCII
    return c == 0x00C6 || c == 0x00E6 || c == 0x00DE || c == 0x00FE || c == 0x00DF || c == 0x0132 ||
           c == 0x0133 || c == 0x0152 || c == 0x0153 || (c >= 0x01C4 && c <= 0x01CC) ||
           (c >= 0x01F1 && c <= 0x01F3) || (c >= 0xFB00 && c <= 0xFB06);
}

// The places a character takes in the counts that place extra bytes and unprintable codes;
// nullopt where no key Access wrote tells, so that a key needing a count after it is not guessed.
using Places = std::optional<std::size_t> (*)(char16_t);

// Jet 4 gives every character one place, as its keys show for each letter of Latin-1.
std::optional<std::size_t> jet4Places(char16_t c) {
    if (c > 0xFF && sortsAsTwoLetters(c)) return std::nullopt;
    return 1;
}

// ACE gives ß two places, as in every key of Access 2007 and later with it.
std::optional<std::size_t> acePlaces(char16_t c) {
    if (c == 0x00DF) return 2;
    if (sortsAsTwoLetters(c)) return std::nullopt;
    return 1;
}

// Under General no key with a letter that sorts as two was met.
std::optional<std::size_t> generalPlaces(char16_t c) {
    if (sortsAsTwoLetters(c)) return std::nullopt;
    return 1;
}

// Appends the text's code to `out`; false where it is not known (`out` then holds part of it).
// The places are asked of every character: known here, they are inlined.
template <Places placesOf>
bool textKeyWith(const GeneralLegacyCodes& codes, const std::u16string& text,
                 std::vector<std::uint8_t>& out) {
    using Kind = GeneralLegacyCode::Kind;
    std::size_t length = text.size();
    while (length > 0 && text[length - 1] == u' ') --length;
    out.reserve(out.size() + 2 * length + 2);
    ExtraSection extra;
    std::vector<std::uint8_t> unprintable, marks;
    std::size_t inlineCount = 0;
    bool countUnknown = false;
    for (std::size_t i = 0; i < length; ++i) {
        // Most characters of most keys: ASCII of one inline code, which takes one place.
        if (const CodeBytes<2>* ascii = codes.simpleAscii(text[i])) {
            for (const std::uint8_t byte : *ascii) out.push_back(byte);
            ++inlineCount;
            continue;
        }
        // U+0000 cannot be part of a text value. Characters that modify the last extra byte
        // (combining marks, modifier letters) were met in no key Access wrote.
        const GeneralLegacyCode* code = text[i] == 0 ? nullptr : codes.of(text[i]);
        if (!code || code->kind == Kind::ExtraModifier) return false;
        const std::size_t before = inlineCount;
        if (!code->inlineBytes.empty()) {
            // A byte or two as a rule: pushed, not handed to memmove.
            for (const std::uint8_t byte : code->inlineBytes) out.push_back(byte);
            const std::optional<std::size_t> places = placesOf(text[i]);
            countUnknown |= !places;
            inlineCount += places.value_or(1);
        }
        if (code->kind == Kind::Simple) continue;
        const bool counted = !code->extraBytes.empty() || code->kind == Kind::Unprintable;
        if (counted && countUnknown) return false;
        if (!code->extraBytes.empty()) addExtra(extra, before, code->extraBytes);
        if (code->kind == Kind::Unprintable) {
            addUnprintable(unprintable, extra, before, code->unprintable);
        }
        if (code->mark != 0) marks.push_back(code->mark);
    }
    out.push_back(kEndOfText);
    while (!extra.bytes.empty() && extra.bytes.back() <= kNoExtra) extra.bytes.pop_back();
    out.insert(out.end(), extra.bytes.begin(), extra.bytes.end());
    if (!unprintable.empty() || !marks.empty()) {
        out.insert(out.end(), {kEndOfText, kEndOfText});
        if (!marks.empty()) {
            appendMarks(out, marks);
            if (!unprintable.empty()) out.push_back(0xFF);
        }
        if (!unprintable.empty()) {
            out.push_back(kEndOfText);
            out.insert(out.end(), unprintable.begin(), unprintable.end());
        }
    }
    out.push_back(kEndOfKey);
    return true;
}

bool generalLegacyKey(const std::u16string& text, std::vector<std::uint8_t>& out) {
    return textKeyWith<jet4Places>(generalLegacyCodes(), text, out);
}

bool aceGeneralLegacyKey(const std::u16string& text, std::vector<std::uint8_t>& out) {
    return textKeyWith<acePlaces>(generalLegacyCodes(), text, out);
}

bool generalKey(const std::u16string& text, std::vector<std::uint8_t>& out) {
    return textKeyWith<generalPlaces>(generalCodes(), text, out);
}

bool general97Key(const std::u16string& text, std::vector<std::uint8_t>& out) {
    std::size_t length = text.size();
    while (length > 0 && text[length - 1] == u' ') --length;
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c == 0 || c == 0x1A || c > 0x7F) return false;
        out.push_back(general97Code(c));
    }
    out.push_back(0x00);
    return true;
}

// Chinese PRC (2052, version 0) codes its Han characters in an order of its own; only its
// printable ASCII and U+0003 are known to be coded as under General Legacy.
bool chinesePrcKey(const std::u16string& text, std::vector<std::uint8_t>& out) {
    for (const char16_t c : text) {
        if (c != 0x0003 && (c < 0x20 || c > 0x7E)) return false;
    }
    return generalLegacyKey(text, out);
}

using TextKey = bool (*)(const std::u16string&, std::vector<std::uint8_t>&);

std::optional<std::vector<std::uint8_t>> keyAlone(TextKey textKey, const std::u16string& text) {
    std::vector<std::uint8_t> out;
    if (!textKey(text, out)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> generalLegacyTextKey(const std::u16string& text) {
    return keyAlone(generalLegacyKey, text);
}

std::optional<std::vector<std::uint8_t>> aceGeneralLegacyTextKey(const std::u16string& text) {
    return keyAlone(aceGeneralLegacyKey, text);
}

std::optional<std::vector<std::uint8_t>> generalTextKey(const std::u16string& text) {
    return keyAlone(generalKey, text);
}

std::optional<std::vector<std::uint8_t>> general97TextKey(const std::u16string& text) {
    return keyAlone(general97Key, text);
}

namespace {

// The text codes of a column's sort order; nullptr where they are not known.
TextKey textKeyOf(Format format, const SortOrder& order) {
    if (format == Format::Jet3) return order.lcid == 1033 ? general97Key : nullptr;
    if (order.lcid == 1033 && order.version == 1) return generalKey;
    if (order.version != 0) return nullptr;
    if (order.lcid == 1033) return format == Format::Ace ? aceGeneralLegacyKey : generalLegacyKey;
    if (order.lcid == 2052) return chinesePrcKey;
    return nullptr;
}

}  // namespace

std::vector<std::uint8_t> encodeIndexKey(const FormatLayout& layout, const TableDefinition& table,
                                         const RealIndexDefinition& index,
                                         const std::vector<Value>& row,
                                         const std::string& indexName) {
    std::vector<std::uint8_t> key;
    encodeIndexKeyInto(layout, table, index, row, indexName, key);
    return key;
}

void encodeIndexKeyInto(const FormatLayout& layout, const TableDefinition& table,
                        const RealIndexDefinition& index, const std::vector<Value>& row,
                        const std::string& indexName, std::vector<std::uint8_t>& key) {
    // Room for the usual keys up front: a key is made a byte at a time.
    key.clear();
    key.reserve(16 * index.columns.size());
    for (const auto& keyColumn : index.columns) {
        std::size_t position = table.columns.size();
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i].column.number == keyColumn.columnNumber) position = i;
        }
        if (position == table.columns.size() || position >= row.size()) {
            throw Error("index " + indexName + " names a column the table does not have");
        }
        const ColumnDefinition& column = table.columns[position];
        const Value& value = row[position];
        const auto refuse = [&](const std::string& why) {
            return Error("index " + indexName + " on column " + column.column.name + ": " + why +
                         "; keeping this index right is not supported, so nothing was written");
        };
        if (isNull(value)) {
            key.push_back(keyColumn.ascending ? kNullFlag : kDescendingNullFlag);
            continue;
        }
        key.push_back(keyColumn.ascending ? kValueFlag : kDescendingValueFlag);
        // The code goes straight after its flag.
        const std::size_t start = key.size();
        switch (column.column.type) {
            case ColumnType::Long:
                appendSignFlipped(key, std::get<std::int32_t>(value));
                break;
            case ColumnType::Integer:
                appendSignFlipped(key, std::get<std::int16_t>(value));
                break;
            case ColumnType::Byte:
                key.push_back(std::get<std::uint8_t>(value));  // unsigned: as it is
                break;
            case ColumnType::Currency:
                appendSignFlipped(key, std::get<Currency>(value).tenThousandths);
                break;
            case ColumnType::Single:
                appendFloat<float, std::uint32_t>(key, std::get<float>(value));
                break;
            case ColumnType::Double:
                appendFloat<double, std::uint64_t>(key, std::get<double>(value));
                break;
            case ColumnType::DateTime:
                appendFloat<double, std::uint64_t>(key, std::get<DateTime>(value).days);
                break;
            case ColumnType::Guid:
                appendGuid(key, std::get<Guid>(value));
                break;
            case ColumnType::Boolean:
                key.push_back(std::get<bool>(value) ? 0x00 : 0xFF);
                break;
            case ColumnType::Text: {
                const TextKey textKey = textKeyOf(layout.format, column.sortOrder);
                if (!textKey) {
                    throw refuse("its sort order (" + std::to_string(column.sortOrder.lcid) +
                                 ", version " + std::to_string(column.sortOrder.version) +
                                 ") has no known key codes");
                }
                // Only General 97 keys of descending text were met in files Access wrote.
                if (!keyColumn.ascending && layout.format != Format::Jet3) {
                    throw refuse("descending text keys of this sort order are not supported");
                }
                if (!textKey(std::get<std::u16string>(value), key)) {
                    throw refuse("the text has a character whose key code is not known");
                }
                break;
            }
            default:
                throw refuse("keys of this column type are not supported");
        }
        if (!keyColumn.ascending) {
            for (std::size_t i = start; i < key.size(); ++i) {
                key[i] = static_cast<std::uint8_t>(~key[i]);
            }
            // A GUID's segment mark stays as it is.
            if (column.column.type == ColumnType::Guid) key[start + 8] = 0x09;
        }
    }
}

}  // namespace jet
