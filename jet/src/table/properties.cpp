/*
 * Parses a property blob into the rules and expressions of a table and its columns.
 * `parseProperties` walks the chunks: a name list is kept, and each later object chunk has its
 * entries resolved against it by `readObject`. The small typed getters then pick out the
 * properties wanted and supply defaults for absent ones. Raw entries refer to bytes of the blob
 * and are used only while parsing; the result holds decoded copies.
 */
#include "table/properties.h"

#include <vector>

namespace jet {
namespace {

constexpr const char* kWhat = "the table's properties";
constexpr std::uint8_t kBooleanType = 0x01;
constexpr std::uint8_t kByteType = 0x02;

using Entries = std::map<std::u16string, std::pair<std::uint8_t, Bytes>>;

std::vector<std::u16string> readNames(Bytes chunk, TextCodec& text) {
    std::vector<std::u16string> names;
    for (std::size_t at = 0; at < chunk.size();) {
        const std::size_t length = readU16(chunk, at, kWhat);
        // Order matters, since entries refer to a name by its place in this list. Names are folded
        // to lower case here, so the getters must be given lower-case names.
        names.push_back(propertyKey(text.decode(slice(chunk, at + 2, length, kWhat))));
        at += 2 + length;
    }
    return names;
}

// One object's entries by lower-case property name; its name in `object`.
Entries readObject(Bytes chunk, TextCodec& text, const std::vector<std::u16string>& names,
                   std::u16string& object) {
    const std::size_t nameLength = readU16(chunk, 4, kWhat);
    object = text.decode(slice(chunk, 6, nameLength, kWhat));
    Entries entries;
    for (std::size_t at = 6 + nameLength; at < chunk.size();) {
        const std::size_t length = readU16(chunk, at, kWhat);
        // Eight bytes are the fixed head of an entry: length 2, flag 1, type 1, name number 2 and
        // value size 2. The check also keeps a zero length from stalling the loop.
        if (length < 8) throw Error("the table's properties hold an entry cut short");
        const std::uint8_t type = readU8(chunk, at + 3, kWhat);
        const std::size_t name = readU16(chunk, at + 4, kWhat);
        const std::size_t size = readU16(chunk, at + 6, kWhat);
        if (name >= names.size()) throw Error("the table's properties name an unlisted property");
        // A repeated property replaces the earlier one.
        entries[names[name]] = {type, slice(chunk, at + 8, size, kWhat)};
        at += length;
    }
    return entries;
}

bool flag(const Entries& entries, const char16_t* name, bool otherwise) {
    const auto found = entries.find(name);
    if (found == entries.end() || found->second.first != kBooleanType) return otherwise;
    // A Boolean entry without a value byte is false, not `otherwise`, which covers just a missing
    // entry or one of another type.
    return !found->second.second.empty() && found->second.second[0] != 0;
}

std::u16string textProperty(const Entries& entries, const char16_t* name, TextCodec& text) {
    const auto found = entries.find(name);
    if (found == entries.end() || found->second.first == kBooleanType) return {};
    return text.decode(found->second.second);
}

std::optional<std::uint8_t> byteProperty(const Entries& entries, const char16_t* name) {
    const auto found = entries.find(name);
    if (found == entries.end() || found->second.first != kByteType ||
        found->second.second.empty()) {
        return std::nullopt;
    }
    return found->second.second[0];
}

}  // namespace

std::u16string propertyKey(std::u16string name) {
    for (char16_t& c : name) {
        // Only A to Z are folded, so names that differ in the case of an accented letter have
        // different keys.
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return name;
}

TableProperties parseProperties(Bytes blob, TextCodec& text) {
    TableProperties result;
    // An empty blob is no error: the table simply has no rules and no column entries.
    if (blob.empty()) return result;
    const Bytes magic = slice(blob, 0, 4, kWhat);
    const bool known = (magic[0] == 'M' && magic[1] == 'R' && magic[2] == '2') ||
                       (magic[0] == 'K' && magic[1] == 'K' && magic[2] == 'D');
    if (!known || magic[3] != 0) throw Error("the table's properties are of an unknown kind");
    std::vector<std::u16string> names;
    for (std::size_t at = 4; at < blob.size();) {
        const std::size_t length = readU32(blob, at, kWhat);
        const std::uint16_t type = readU16(blob, at + 4, kWhat);
        // The length includes its own 6-byte head, so 30 means 24 bytes of content. A smaller
        // value than 6 would wrap in the subtraction below.
        if (length < 6) throw Error("the table's properties hold a chunk cut short");
        const Bytes chunk = slice(blob, at + 6, length - 6, kWhat);
        if (type == 0x80) {
            // Applies to the object chunks that follow, until another list replaces it; an object
            // chunk before any list fails at its first entry.
            names = readNames(chunk, text);
        } else if (type <= 0x02) {
            std::u16string object;
            const Entries entries = readObject(chunk, text, names, object);
            const std::u16string rule = textProperty(entries, u"validationrule", text);
            const std::u16string reason = textProperty(entries, u"validationtext", text);
            if (object.empty()) {
                result.validationRule = rule;
                result.validationText = reason;
            } else {
                ColumnProperties& column = result.columns[propertyKey(object)];
                column.required = flag(entries, u"required", false);
                // Absent means allowed, unlike Required, where absent means not required.
                column.allowZeroLength = flag(entries, u"allowzerolength", true);
                column.validationRule = rule;
                column.validationText = reason;
                column.expression = textProperty(entries, u"expression", text);
                column.resultType = byteProperty(entries, u"resulttype");
            }
        }
        // Chunks of other types are stepped over without an error.
        at += length;
    }
    return result;
}

}  // namespace jet
