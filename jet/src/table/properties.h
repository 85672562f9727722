#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "format/bytes.h"
#include "table/text_codec.h"

namespace jet {

// What Access enforces on every save of a column's value.
struct ColumnProperties {
    bool required = false;
    bool allowZeroLength = true;
    std::u16string validationRule;
    std::u16string validationText;
    // A calculated column's (Access 2010 and later): what Access computes it from, and the
    // type code of the value it stores.
    std::u16string expression;
    std::optional<std::uint8_t> resultType;
};

// The properties of a table and its columns kept in its MSysObjects row (LvProp): a magic
// ("MR2\0" Jet 4, "KKD\0" Jet 3), then chunks of a 4-byte length and a 2-byte type. Type 0x80
// lists the property names (2-byte length, name); types 0, 1 and 2 hold one object's
// properties: a 4-byte length, the object's name (2-byte length; none for the table itself), then
// entries of a 2-byte length, a flag byte, a data type byte, the name's number in the list, a
// 2-byte value size and the value.
struct TableProperties {
    std::u16string validationRule;
    std::u16string validationText;
    std::map<std::u16string, ColumnProperties> columns;  // by lower-case column name
};

TableProperties parseProperties(Bytes blob, TextCodec& text);

// The key of `columns` for a column name.
std::u16string propertyKey(std::u16string name);

}  // namespace jet
