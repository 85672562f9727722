#pragma once

#include <cstdint>

#include "format/bytes.h"

namespace jet {

// The first byte of every page.
enum class PageType : std::uint8_t {
    Header = 0x00,
    Data = 0x01,  // table rows, or long values on an LVAL page
    TableDefinition = 0x02,
    IndexNode = 0x03,
    IndexLeaf = 0x04,
    UsageBitmap = 0x05,  // a reference usage map's bitmap
};

inline bool hasPageType(Bytes page, PageType type) {
    return !page.empty() && page[0] == static_cast<std::uint8_t>(type);
}

inline bool isIndexPage(Bytes page) {
    return hasPageType(page, PageType::IndexNode) || hasPageType(page, PageType::IndexLeaf);
}

// Byte 1 of data and usage bitmap pages.
inline constexpr std::uint8_t kPageSignature = 0x01;

// Bytes 4..7 of a data page name the table definition that owns it, or hold "LVAL" on a page of
// long values.
inline constexpr std::size_t kDataPageOwner = 4;
inline constexpr std::uint32_t kLongValuePageMarker = 0x4C41564C;

// Whether `page` is a data page of the table whose definition is at `owner`, or, with
// kLongValuePageMarker, a page of long values.
inline bool isDataPageOf(Bytes page, std::uint32_t owner) {
    return hasPageType(page, PageType::Data) && page.size() >= kDataPageOwner + 4 &&
           readU32(page, kDataPageOwner, "a data page") == owner;
}

// Slot entries of a data page's row offset table: the row's offset and its flags.
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
inline constexpr std::uint16_t kRowMoved = 0x4000;    // the slot holds a pointer to the row
inline constexpr std::uint16_t kRowDeleted = 0x8000;  // alone: a moved row's data
inline constexpr std::uint16_t kRowReleased = kRowMoved | kRowDeleted;  // what no reader shows

// A slot number is one byte of a row pointer.
inline constexpr int kMaxRowsPerPage = 255;

// A row pointer names its page in three bytes.
inline constexpr std::uint32_t kMaxPages = 0xFFFFFF;

// Row 0 of page 1 is the file's global usage map: the pages it marks are free.
inline constexpr RowPointer kGlobalUsageMap{1, 0};

// The first byte of a usage map row.
enum class UsageMapKind : std::uint8_t {
    Inline = 0x00,     // a start page and a bitmap in the row
    Reference = 0x01,  // pointers to usage bitmap pages
};

// A real index's flag byte.
enum IndexFlag : std::uint8_t {
    kIndexUnique = 0x01,
    kIndexIgnoresNulls = 0x02,
    kIndexRequired = 0x08,
};

// A column descriptor's flag byte.
enum ColumnFlag : std::uint8_t {
    kColumnFixed = 0x01,
    kColumnNullable = 0x02,
    kColumnAutoLong = 0x04,  // an autonumber, on a Long column
    kColumnAutoGuid = 0x40,  // an autonumber, on a GUID column
    kColumnHyperlink = 0x80,
};

// The byte after it, in Jet 4 and ACE.
inline constexpr std::uint8_t kColumnCompressedUnicode = 0x01;
inline constexpr std::uint8_t kColumnCalculated = 0xC0;  // Access 2010 and later

}  // namespace jet
