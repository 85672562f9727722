// Every leaf entry of every index in files Access itself wrote, against our key for the row the
// entry names: where we give a key, it must be the one Access stored, and each kind of key we
// give must have been met here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "format/header.h"
#include "index/general_legacy_codes.h"
#include "index/index_keys.h"
#include "io/pager.h"
#include "jet/database.h"
#include "page/index_page.h"
#include "table/catalog.h"
#include "table/table_impl.h"
#include "table/text_codec.h"
#include "table/value_decoder.h"
#include "test_files.h"

namespace jet {
namespace {

// Files written by Access (Jackcess's test data, see tests/data/README.md).
const char* const kAccessFiles[] = {
    "indexTestV2000.mdb",
    "compIndexTestV2000.mdb",
    "testIndexPropertiesV2000.mdb",
    "bigIndexTestV2000.mdb",
    "indexCursorTestV2000.mdb",
    "fixedTextTestV2000.mdb",
    "testUnicodeCompV2003.mdb",
    "indexTestV1997.mdb",
    "compIndexTestV1997.mdb",
    "testIndexCodesV1997.mdb",
    "testV1997.mdb",
    "test2V1997.mdb",
    "testV2007.accdb",
    "testV2010.accdb",
    "indexTestV2010.accdb",
    "compIndexTestV2010.accdb",
    "calcFieldTestV2010.accdb",
    "complexDataTestV2010.accdb",
    "testEmoticonsV2010.accdb",
    "extDateTestV2019.accdb",
    "longtext.accdb",
    "withdeletedcol.accdb",
    "withinsertedcol.accdb",
};

std::string typeName(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
            return "Boolean";
        case ColumnType::Byte:
            return "Byte";
        case ColumnType::Integer:
            return "Integer";
        case ColumnType::Long:
            return "Long";
        case ColumnType::Currency:
            return "Currency";
        case ColumnType::Single:
            return "Single";
        case ColumnType::Double:
            return "Double";
        case ColumnType::DateTime:
            return "DateTime";
        case ColumnType::Guid:
            return "Guid";
        case ColumnType::Text:
            return "Text";
        default:
            return "type " + std::to_string(static_cast<int>(type));
    }
}

// One key column's kind, e.g. "Jet4 Double desc" or "Ace Text 1033/1 asc".
std::string kindOf(Format format, const ColumnDefinition& column, bool ascending) {
    std::string kind = format == Format::Jet3 ? "Jet3 " : format == Format::Jet4 ? "Jet4 " : "Ace ";
    kind += typeName(column.column.type);
    if (column.column.type == ColumnType::Text && format != Format::Jet3) {
        kind += " " + std::to_string(column.sortOrder.lcid) + "/" +
                std::to_string(column.sortOrder.version);
    }
    return kind + (ascending ? " asc" : " desc");
}

struct Tally {
    int matched = 0, refused = 0;     // refused: keys of this column alone cannot be given
    int refusedBesideSurrogates = 0;  // of those, texts without a surrogate pair
};

bool hasSurrogate(const std::u16string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; });
}

struct Findings {
    std::map<std::string, Tally> byKind;        // by key column kind
    std::map<Format, std::set<char16_t>> text;  // characters met in text keys that matched
    std::vector<std::string> mismatches;
};

bool refusesAlone(const FormatLayout& layout, const TableDefinition& table,
                  const RealIndexDefinition::KeyColumn& key, const std::vector<Value>& row) {
    RealIndexDefinition alone;
    alone.columns.push_back(key);
    try {
        encodeIndexKey(layout, table, alone, row, "");
        return false;
    } catch (const Error&) {
        return true;
    }
}

// Walks one index from its first leaf along the leaf links.
void compareIndex(Pager& pager, const FormatLayout& layout, TableImpl& table,
                  const RealIndexDefinition& index, const std::string& where, Findings& findings) {
    const auto& columns = table.definition().columns;
    std::vector<std::size_t> positions;
    for (const auto& key : index.columns) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].column.number == key.columnNumber) positions.push_back(i);
        }
    }
    IndexPage page = parseIndexPage(layout, *pager.read(index.firstPage), index.firstPage);
    while (!page.leaf) {
        const std::uint32_t child = page.entries.front().child;
        page = parseIndexPage(layout, *pager.read(child), child);
    }
    while (true) {
        for (const IndexEntry& entry : page.entries) {
            const auto row = table.readRow(RowId{entry.row.page, entry.row.slot});
            bool refused = false;
            std::vector<std::uint8_t> key;
            try {
                key = encodeIndexKey(layout, table.definition(), index, row, where);
            } catch (const Error&) {
                refused = true;
            }
            if (!refused &&
                !std::equal(key.begin(), key.end(), entry.bytes.begin(), entry.bytes.end() - 4)) {
                findings.mismatches.push_back(where);
            }
            for (std::size_t k = 0; k < positions.size(); ++k) {
                const ColumnDefinition& column = columns[positions[k]];
                Tally& tally =
                    findings.byKind[kindOf(layout.format, column, index.columns[k].ascending)];
                if (!refused) {
                    ++tally.matched;
                }
                const auto* text = std::get_if<std::u16string>(&row[positions[k]]);
                if (refused && refusesAlone(layout, table.definition(), index.columns[k], row)) {
                    ++tally.refused;
                    if (!text || !hasSurrogate(*text)) ++tally.refusedBesideSurrogates;
                }
                if (!refused && text)
                    findings.text[layout.format].insert(text->begin(), text->end());
            }
        }
        if (page.next == 0) break;
        const std::uint32_t next = page.next;
        page = parseIndexPage(layout, *pager.read(next), next);
    }
}

// The user tables and the catalog itself (MSysObjects, whose definition is on page 2): its
// index of names holds keys of many texts.
void compareFile(const std::string& path, const std::string& file, Findings& findings) {
    auto opened = Storage::system().open(path, OpenMode::Read);
    PageImage start(std::min<std::uint64_t>(opened->size(), 4096));
    opened->readAt(0, start);
    const FormatLayout layout = detectFormat(start);
    Pager pager(Storage::system(), std::move(opened), layout.pageSize);
    const Header header = decodeHeader(*pager.read(0));
    TextCodec text(layout.format, header.codePage == 0 ? 1252 : header.codePage);
    ValueDecoder values(pager, layout, text);
    const DatabaseContext context{pager, layout, text, values};
    std::vector<CatalogEntry> tables = readCatalog(context);
    tables.push_back({"MSysObjects", 2});
    for (const CatalogEntry& entry : tables) {
        TableImpl table(context, entry.name,
                        readTableDefinition(pager, layout, text, entry.definitionPage),
                        entry.properties, entry.propertiesFault);
        const auto& indexes = table.definition().realIndexes;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            compareIndex(pager, layout, table, indexes[i],
                         file + " " + entry.name + " #" + std::to_string(i), findings);
        }
    }
}

// Written by an independent Access library (tests/data/README.md): Chinese names under General
// Legacy in a unique index of three levels.
const char* const kOtherFiles[] = {"indexed.mdb"};

Findings compareAccessFiles() {
    Findings findings;
    for (const char* file : kAccessFiles) compareFile(test::dataFile(file), file, findings);
    return findings;
}

Findings compareOtherFiles() {
    Findings findings;
    for (const char* file : kOtherFiles) compareFile(test::dataFile(file), file, findings);
    return findings;
}

const Findings& findings() {
    static const Findings all = compareAccessFiles();
    return all;
}

TEST(IndexKeysOfAccessFiles, EqualOurKeys) {
    EXPECT_EQ(findings().mismatches, std::vector<std::string>());
}

// Each kind of key column we give keys for, met in these files; fixed-size kinds never refused.
TEST(IndexKeysOfAccessFiles, CoverEveryKindWeGive) {
    const std::string fixedKinds[] = {"Boolean", "Byte",   "Integer",  "Long", "Currency",
                                      "Single",  "Double", "DateTime", "Guid"};
    std::vector<std::string> expected = {"Jet4 Long asc",       "Jet4 Long desc",
                                         "Jet4 DateTime asc",   "Jet4 Text 1033/0 asc",
                                         "Ace Text 1033/0 asc", "Ace Text 1033/1 asc"};
    for (const std::string& kind : fixedKinds) {
        for (const char* direction : {" asc", " desc"})
            expected.push_back("Jet3 " + kind + direction);
    }
    expected.push_back("Jet3 Text asc");
    expected.push_back("Jet3 Text desc");
    for (const std::string& kind : expected) {
        SCOPED_TRACE(kind);
        const auto found = findings().byKind.find(kind);
        ASSERT_NE(found, findings().byKind.end());
        EXPECT_GT(found->second.matched, 0);
        if (kind.find(" Text ") == std::string::npos) {
            EXPECT_EQ(found->second.refused, 0);
        }
    }
}

// The characters whose General 97 codes we give were each met in a key Access wrote. (Those of
// General Legacy are measured keys, see index_keys_test.cpp.)
TEST(IndexKeysOfAccessFiles, CoverEveryGeneral97Character) {
    const std::set<char16_t>& met = findings().text.at(Format::Jet3);
    for (char16_t c = 0x01; c <= 0x7F; ++c) {
        if (c == 0x1A) continue;
        EXPECT_TRUE(met.count(c)) << "U+" << std::hex << static_cast<int>(c);
    }
}

// Every General Legacy text key in these files is one we give, not only those of ASCII.
TEST(IndexKeysOfAccessFiles, GiveEveryGeneralLegacyTextKey) {
    const Tally& tally = findings().byKind.at("Jet4 Text 1033/0 asc");
    EXPECT_EQ(tally.refused, 0);
    const std::set<char16_t>& met = findings().text.at(Format::Jet4);
    const auto beyondAscii =
        std::count_if(met.begin(), met.end(), [](char16_t c) { return c > 0x7F; });
    EXPECT_GT(beyondAscii, 0);
}

// Every General text key in these files (Access 2010 and later) is one we give, but those of
// texts with characters beyond the Basic Multilingual Plane (testEmoticonsV2010).
TEST(IndexKeysOfAccessFiles, GiveEveryGeneralTextKey) {
    const Tally& tally = findings().byKind.at("Ace Text 1033/1 asc");
    EXPECT_GT(tally.matched, 0);
    EXPECT_GT(tally.refused, 0);
    EXPECT_EQ(tally.refusedBesideSurrogates, 0);
}

// Each kind of character the General Legacy table gives, but the modifiers we refuse, was met
// in a key Access wrote: the international, marks and unprintable sections are all measured.
TEST(IndexKeysOfAccessFiles, CoverEveryGeneralLegacyKindWeGive) {
    using Kind = GeneralLegacyCode::Kind;
    std::set<Kind> kinds;
    for (const char16_t c : findings().text.at(Format::Jet4)) {
        if (const GeneralLegacyCode* code = generalLegacyCodes().of(c)) kinds.insert(code->kind);
    }
    for (const Kind kind : {Kind::Simple, Kind::International, Kind::Unprintable,
                            Kind::InternationalMarked, Kind::Ignored}) {
        EXPECT_TRUE(kinds.count(kind)) << static_cast<int>(kind);
    }
}

TEST(IndexKeysOfOtherFiles, EqualOurKeysForEveryText) {
    const Findings found = compareOtherFiles();
    EXPECT_EQ(found.mismatches, std::vector<std::string>());
    const Tally& tally = found.byKind.at("Jet4 Text 1033/0 asc");
    EXPECT_GT(tally.matched, 0);
    EXPECT_EQ(tally.refused, 1);  // one name holds an emoji, a surrogate pair
    const std::set<char16_t>& met = found.text.at(Format::Jet4);
    EXPECT_TRUE(met.count(u'\u963f'));  // Han
}

// Real Chinese files, read where they lie beside the checkout (never copied here).
TEST(IndexKeysOfLocalOnlyFiles, EqualOurKeys) {
    Findings found;
    for (const char* file : {"100asp_88_BOOK.MDB", "book-list.mdb"}) {
        const std::string path = std::string(SHOUPIN_LOCAL_ONLY_DATA) + "/" + file;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
        compareFile(path, file, found);
    }
    EXPECT_EQ(found.mismatches, std::vector<std::string>());
    int matched = 0;
    for (const auto& [kind, tally] : found.byKind) matched += tally.matched;
    EXPECT_GT(matched, 0);
}

}  // namespace
}  // namespace jet
