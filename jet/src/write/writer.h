#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "index/index_page_cache.h"
#include "io/page_plan.h"
#include "page/freed_pages.h"
#include "table/row_builder.h"
#include "table/table_definition.h"
#include "table/value_encoder.h"
#include "write/held_data_pages.h"
#include "write/held_key_counts.h"
#include "write/pages_with_room.h"

namespace jet {

// Plans changes to one table's rows as whole page images: a row rebuilt in place, its page
// repacked, or the row moved to a page with room (a page of the table's free-space map or a
// new one) while its home slot keeps pointing at it. Refuses, before planning anything, what
// it cannot do safely.
class Writer {
  public:
    Writer(Pager& pager, const FormatLayout& layout, TableDefinition& table, int codePage);

    // The values of a row as stored, those of its index keys' columns at least.
    using RowDecoder = std::function<std::vector<Value>(Bytes stored)>;
    // `decode` is asked only when an index uses a changed column.
    std::map<std::uint32_t, PageImage> planUpdate(RowId row, std::span<const ColumnChange> changes,
                                                  const RowDecoder& decode);
    std::map<std::uint32_t, PageImage> planDelete(RowId row, const RowDecoder& decode);

    // Call once the plan's pages are staged: the table definition now says what they say.
    void planApplied();

    // The bytes of a live, never moved row where a page rewritten in place holds them; nothing
    // for any other row, which is read from its page.
    std::optional<Bytes> heldRow(RowId row) const;

  private:
    struct Location {
        std::uint32_t page = 0;
        int slot = 0;
    };
    struct LiveRow {
        Location home;
        std::optional<Location> moved;  // where a moved row's data lives
    };

    // The entries of `indexes` are planned from the row's bytes as stored, in the plan that
    // places a row no longer fitting its page.
    std::optional<std::map<std::uint32_t, PageImage>> planHeldRewrite(
        RowId row, std::span<const ColumnChange> changes, const std::vector<std::size_t>& indexes,
        const RowDecoder& decode);
    LiveRow locate(PagePlan& plan, RowId row);
    void requireOwnPage(PagePlan& plan, std::uint32_t page);
    // Each real index's name, as errors give it (realIndexName).
    static std::vector<std::string> indexNames(const TableDefinition& table);
    // The entry `row` has in `index` by its values, the key and the row pointer, into `entry`;
    // false where the key's codes are not known (the entry is then searched for by its row).
    bool entryOf(const RealIndexDefinition& index, const std::vector<Value>& values, RowId row,
                 std::vector<std::uint8_t>& entry) const;
    void adjustKeyCount(PagePlan& plan, std::size_t real, bool keyGone, bool keyAdded);
    // The indexes a change's columns are in, until the next change asks.
    const std::vector<std::size_t>& indexesUsing(std::span<const ColumnChange> changes);
    void planIndexEntries(PagePlan& plan, RowId row, std::span<const ColumnChange> changes,
                          const std::vector<std::size_t>& indexes, std::vector<Value> values);
    void planLongValues(PagePlan& plan, Bytes stored, std::vector<EncodedChange>& encoded);
    // A page other than `leaving` with room for `row`, which is put there.
    Location place(PagePlan& plan, std::span<const std::uint8_t> row, std::uint32_t leaving);
    std::uint32_t newDataPage(PagePlan& plan);
    std::string rowName(RowId row) const;

    Pager& pager_;
    const FormatLayout& layout_;
    TableDefinition& table_;
    ValueEncoder encoder_;
    RowRebuilder rebuilder_;
    std::vector<EncodedChange> encoded_;  // the change being planned, its buffers reused
    std::vector<std::size_t> touched_;    // its indexes
    // A row's old entry in each of them (key and row pointer), where its key is known, and
    // the entry being inserted or removed: buffers reused from one change to the next.
    struct OldEntry {
        bool known = false;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<OldEntry> oldEntries_;
    std::vector<std::uint8_t> entry_;
    std::vector<std::uint8_t> stored_;  // the row being rewritten, as it was
    // Pages rows moved to or away from, tried first for the next row that moves; the page rows
    // moved away from last, noted once a row moves from another.
    PagesWithRoom pagesWithRoom_;
    std::optional<std::uint32_t> leftBehind_;
    std::optional<std::uint32_t> pendingRowCount_;
    std::optional<std::vector<std::uint32_t>> freeSpacePages_;
    std::size_t freeSpaceCursor_ = 0;
    // The table's index pages as last read or written.
    IndexPageCache indexPages_;
    FreedPages freedPages_;  // index pages freed, taken for new pages
    // Its data pages whose rows were rewritten in place, and the rewrite planned last.
    HeldDataPages heldRows_;
    HeldKeyCounts keyCounts_;  // the definition's counts of distinct keys
    struct HeldRewrite {
        std::uint32_t page = 0;
        int slot = 0;
        std::uint16_t flags = 0;
    };
    std::optional<HeldRewrite> heldRewrite_;
    std::vector<std::uint8_t> heldBytes_;
    // Pages found laid out as expected; the editor keeps them so.
    std::unordered_set<std::uint32_t> soundPages_;
    const std::vector<std::string> indexNames_;  // by real index
};

}  // namespace jet
