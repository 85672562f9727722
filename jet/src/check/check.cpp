#include "check/check.h"

#include <algorithm>
#include <map>
#include <set>

#include "check/slot_set.h"

#include "index/index_items.h"
#include "index/index_keys.h"
#include "page/data_page_editor.h"
#include "page/index_page.h"
#include "page/usage_map.h"
#include "table/long_value.h"
#include "table/row_codec.h"

namespace jet {
namespace {

using Faults = std::vector<std::string>;

constexpr const char* kUnreadable = "its pages hold data that cannot be read as a table";
using Slot = std::pair<std::uint32_t, int>;  // page, slot

std::string at(std::uint32_t page, int slot) {
    return "page " + std::to_string(page) + " slot " + std::to_string(slot);
}

class TableCheck {
  public:
    TableCheck(Pager& pager, const FormatLayout& layout, const CheckedTable& table, Faults& faults,
               Faults& notes)
        : pager_(pager),
          layout_(layout),
          name_(table.name),
          table_(*table.definition),
          decodeRow_(table.decodeRow),
          faults_(faults),
          notes_(notes) {
        for (const ColumnDefinition& column : table_.columns) {
            const ColumnType type = column.column.type;
            if (type == ColumnType::Memo || type == ColumnType::Ole) {
                longValueColumns_.push_back(&column);
            }
            if (!column.column.fixedLength) variableColumns_.push_back(&column);
        }
    }

    void run() {
        std::vector<std::uint32_t> owned, free;
        try {
            owned = readUsageMap(pager_, layout_, table_.ownedPages);
            free = readUsageMap(pager_, layout_, table_.freeSpacePages);
        } catch (const Error& e) {
            // Without the maps no page is known, and going on would report every index entry as
            // naming a row that is not live.
            fault(std::string("its usage maps cannot be read: ") + e.what());
            return;
        }
        for (std::uint32_t page : owned) checkOwnedPage(page);
        for (std::uint32_t page : free) {
            if (!dataPages_.count(page)) {
                fault("the free-space map marks page " + std::to_string(page) +
                      ", which is not one of its data pages");
            }
        }
        // An entry exists because moved data was seen, a pointer to it was seen, or both. Only
        // both together is sound, and that can be told only after all owned pages are read.
        for (const auto& [target, state] : movedData_) {
            if (!state.referenced) {
                fault(at(target.first, target.second) +
                      ": moved row data that no row points at (other programs show it as an "
                      "extra row)");
            } else if (!state.present) {
                fault(at(target.first, target.second) +
                      ": a moved row's pointer leads here, but no moved row data is here");
            }
        }
        // A wrong count goes to the notes, so it does not make the file count as faulty.
        if (live_.size() != table_.rowCount) {
            notes_.push_back("table " + name_ + ": the table definition counts " +
                             std::to_string(table_.rowCount) + " rows, but " +
                             std::to_string(live_.size()) +
                             " rows are live (harmless: Access corrects the count when it "
                             "compacts the file)");
        }
        for (std::size_t i = 0; i < table_.realIndexes.size(); ++i) checkIndex(i);
    }

    const std::set<std::uint32_t>& dataPages() const { return dataPages_; }
    const std::set<std::uint32_t>& longValuePages() const { return longValuePages_; }
    const std::set<std::uint32_t>& indexPages() const { return indexPages_; }

  private:
    void fault(const std::string& what) { faults_.push_back("table " + name_ + ": " + what); }

    void checkOwnedPage(std::uint32_t page) {
        const PageRef image = pager_.read(page);
        const std::uint32_t owner = readU32(*image, 4, "a page");
        if (isIndexPage(*image)) {
            if (owner != table_.page)
                fault("index page " + std::to_string(page) + " belongs elsewhere");
            return;
        }
        if (!isDataPageOf(*image, table_.page)) {
            fault("its map of owned pages marks page " + std::to_string(page) +
                  ", which is not one of its data pages");
            return;
        }
        dataPages_.insert(page);
        std::optional<DataPageView> rows;
        try {
            rows.emplace(layout_, *image, page);
            // Each slot's row within the page, named, before the page as a whole.
            slotRows_.clear();
            for (int slot = 0; slot < rows->slotCount(); ++slot)
                slotRows_.push_back(rows->row(slot));
            rows->requireSound();
        } catch (const Error& e) {
            fault(e.what());
            return;
        }
        const std::size_t stated = readU16(*image, 2, "a data page");
        if (stated != rows->freeSpace()) {
            fault("data page " + std::to_string(page) + " states " + std::to_string(stated) +
                  " bytes free, but " + std::to_string(rows->freeSpace()) + " are");
        }
        live_.reserve(page, rows->slotCount());
        for (int slot = 0; slot < rows->slotCount(); ++slot) checkSlot(page, *rows, slot);
    }

    void checkSlot(std::uint32_t page, const DataPageView& rows, int slot) {
        const std::uint16_t flags = rows.flags(slot);
        if (flags == kRowReleased) return;
        if (flags == kRowDeleted) {
            movedData_[{page, slot}].present = true;
            checkRow(page, slot, slotRows_[static_cast<std::size_t>(slot)]);
            return;
        }
        live_.insert(page, slot);
        if (flags == 0) {
            checkRow(page, slot, slotRows_[static_cast<std::size_t>(slot)]);
            return;
        }
        if (rows.rowSize(slot) < 4) {
            fault(at(page, slot) + ": a moved row's pointer is cut short");
            return;
        }
        const RowPointer to =
            readRowPointer(slotRows_[static_cast<std::size_t>(slot)], 0, "a pointer");
        bool& referenced = movedData_[{to.page, to.slot}].referenced;
        if (referenced) fault(at(to.page, to.slot) + ": moved row data reached twice");
        referenced = true;
    }

    void checkRow(std::uint32_t page, int slot, Bytes row) {
        try {
            parseRowInto(layout_, row, variablePart_, row_);
            const RowLayout& layout = row_;
            for (int i = 0; i < layout.varCount(); ++i) layout.varField(i);
            checkColumnCount(layout);
            for (const ColumnDefinition* longValue : longValueColumns_) {
                const ColumnDefinition& column = *longValue;
                const Field field = columnField(layout, column);
                if (!field.null) checkLongValue(page, slot, column, field.bytes);
            }
        } catch (const Error& e) {
            fault(at(page, slot) + ": " + e.what());
        }
    }

    // A row holds an offset for each variable column among the columns it declares, and for no
    // other: readers take a column the row does not declare but has an offset for as "".
    void checkColumnCount(const RowLayout& row) {
        // Rows mostly declare what the row before did, which is then known to agree.
        const std::pair<int, int> counts{row.columnCount, row.varCount()};
        if (counts == agreeingCounts_) return;
        for (const ColumnDefinition* variable : variableColumns_) {
            const ColumnDefinition& column = *variable;
            const bool declared = column.column.number < row.columnCount;
            const bool offset = column.varIndex < row.varCount();
            if (declared == offset) continue;
            throw Error("the row declares " + std::to_string(row.columnCount) +
                        " columns, but its offset table holds " + std::to_string(row.varCount()) +
                        " variable columns (column " + column.column.name +
                        (declared ? " has no offset)" : " has one)"));
        }
        agreeingCounts_ = counts;
    }

    // A memo or OLE value reaches live LVAL rows holding its whole length, each row the data
    // of this value only: replacing one value must never take another's rows.
    void checkLongValue(std::uint32_t page, int slot, const ColumnDefinition& column, Bytes field) {
        std::vector<PageRef> pages;  // keeps the rows' bytes alive during the walk
        std::vector<RowPointer> rows;
        try {
            // Each test guards the next step: the page number before the page is read, the page
            // type before its slots are interpreted, and the slot number before its row is taken.
            rows = longValueRows(field, [&](RowPointer where) {
                if (where.page == 0 || where.page >= pager_.pageCount()) {
                    throw Error("a memo or OLE value names page " + std::to_string(where.page) +
                                ", which is not in the file");
                }
                pages.push_back(pager_.read(where.page));
                const PageImage& image = *pages.back();
                if (!isDataPageOf(image, kLongValuePageMarker)) {
                    throw Error("a memo or OLE value names page " + std::to_string(where.page) +
                                ", which is not a long-value page");
                }
                const DataPageView lval(layout_, image, where.page);
                lval.requireSound();
                if (where.slot >= lval.slotCount()) {
                    throw Error("a memo or OLE value names " + at(where.page, where.slot) +
                                ", which does not exist");
                }
                return LongValueRowView{lval.row(where.slot), lval.flags(where.slot)};
            });
        } catch (const Error& e) {
            fault(at(page, slot) + ": column " + column.column.name + ": " + e.what());
            return;
        }
        // Reached only when the whole value could be walked. The set covers all rows of the table,
        // so a row met a second time is reported, whether by another value or by the same one.
        for (const RowPointer row : rows) {
            longValuePages_.insert(row.page);
            if (!longValueRows_.insert({row.page, row.slot}).second) {
                fault(at(row.page, row.slot) + ": long-value row reached by more than one value");
            }
        }
    }

    // Every entry is read before any is looked at, so that a page that cannot be read yields
    // that fault alone.
    IndexPageLinks readEntries(std::uint32_t page, IndexPageEntries& into) {
        const PageRef image = pager_.read(page);
        return readIndexEntries(layout_, *image, page, into);
    }

    // Takes three bytes for a row's page or four for a child page: 00 01 2C gives 300.
    static std::uint32_t bigEndian(Bytes bytes) {
        std::uint32_t value = 0;
        for (const std::uint8_t byte : bytes) value = (value << 8) | byte;
        return value;
    }

    void checkIndex(std::size_t real) {
        const RealIndexDefinition& index = table_.realIndexes[real];
        const std::string name = "index " + realIndexName(table_, real);
        try {
            checkNodeEntries(name, index.firstPage);
            std::uint32_t page = index.firstPage;
            std::size_t steps = 0;
            IndexPageEntries entries;
            IndexPageLinks current = readEntries(page, entries);
            while (!current.leaf) {
                if (entries.size() == 0 || ++steps > pager_.pageCount()) {
                    fault(name + ": node page " + std::to_string(page) + " leads to no leaf");
                    return;
                }
                const Bytes first = entries.entry(0);
                page = bigEndian(first.subspan(first.size() - 4));
                current = readEntries(page, entries);
            }
            SlotSet named = live_.emptyLike();
            const bool keysKnown = static_cast<bool>(decodeRow_);
            bool first = true;
            // The entry before, in `entries` while on its page, else its copy in `lastOfPage`.
            Bytes previous;
            std::vector<std::uint8_t> lastOfPage;
            while (true) {
                if (current.owner != table_.page) {
                    fault(name + ": leaf page " + std::to_string(page) + " belongs elsewhere");
                }
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    const Bytes entry = entries.entry(i);
                    if (!first && !keyBefore(previous, entry)) {
                        fault(name + ": entries out of order on leaf page " + std::to_string(page));
                    }
                    previous = entry;
                    first = false;
                    const Bytes pointer = entry.subspan(entry.size() - 4);
                    const std::uint32_t rowPage = bigEndian(pointer.first(3));
                    const int rowSlot = pointer[3];
                    if (!live_.contains(rowPage, rowSlot)) {
                        fault(name + ": an entry names " + at(rowPage, rowSlot) +
                              ", which holds no live row");
                    } else if (!named.insert(rowPage, rowSlot)) {
                        fault(name + ": two entries name " + at(rowPage, rowSlot));
                    } else if (keysKnown) {
                        compareKey(name, index, entry, {rowPage, rowSlot});
                    }
                }
                if (current.next == 0) break;
                if (++steps > pager_.pageCount()) {
                    fault(name + ": its leaf pages link in a loop");
                    return;
                }
                if (entries.size() != 0) {
                    lastOfPage.assign(previous.begin(), previous.end());
                    previous = lastOfPage;
                }
                page = current.next;
                current = readEntries(page, entries);
            }
            const bool ignoresNulls = index.flags & kIndexIgnoresNulls;
            if (!ignoresNulls && named.size() != live_.size()) {
                fault(name + ": " + std::to_string(live_.size() - named.size()) +
                      " live rows have no entry");
            }
        } catch (const Error& e) {
            fault(name + ": " + e.what());
        }
    }

    // Whether the entry's key is the one its row's values give, where their codes are known:
    // an index may hold values of known and of unknown codes side by side. A row that cannot be
    // read or decoded is not compared; its own fault is found where its page is checked.
    void compareKey(const std::string& name, const RealIndexDefinition& index, Bytes entry,
                    const Slot& row) {
        try {
            decodeRow_(storedRow(row), values_);
        } catch (const std::exception&) {
            return;
        }
        try {
            encodeIndexKeyInto(layout_, table_, index, values_, name, key_);
        } catch (const Error&) {
            return;
        }
        if (!std::equal(key_.begin(), key_.end(), entry.begin(), entry.end() - 4)) {
            fault(name + ": the entry for " + at(row.first, row.second) +
                  " does not hold the key of the row's values");
        }
    }

    // A live row's stored bytes by its home slot. Entries mostly name rows in the order of their
    // pages, so the page of the last one is kept; a row that moved is followed from its slot.
    Bytes storedRow(const Slot& row) {
        if (rowsPage_ != row.first || !rowsView_) {
            rowsView_.reset();
            rowsImage_ = pager_.read(row.first);
            rowsView_.emplace(layout_, *rowsImage_, row.first);
            rowsPage_ = row.first;
        }
        const Bytes bytes = rowsView_->row(row.second);
        if (rowsView_->flags(row.second) == 0) return bytes;
        moved_ = locateRow(pager_, layout_, table_.page,
                           RowId{row.first, static_cast<std::uint8_t>(row.second)});
        return moved_.bytes;
    }

    // A node entry names its child page by the last entry of the child's subtree: the
    // child's own last entry when it is a leaf.
    void checkNodeEntries(const std::string& name, std::uint32_t root) {
        std::vector<std::uint32_t> nodes{root};
        // nodes is a work list that grows while it is walked, hence the index instead of an
        // iterator and the page number copied out of it. The bound on next ends the walk when
        // pages lead back to one another.
        for (std::size_t next = 0; next < nodes.size() && next <= pager_.pageCount(); ++next) {
            const std::uint32_t page = nodes[next];
            const PageRef image = pager_.read(page);
            // A leaf's entries are read where it is walked; subtreeLast keeps only its last.
            if (hasPageType(*image, PageType::IndexLeaf)) continue;
            const IndexPage node = parseIndexPage(layout_, *image, page);
            for (const IndexEntry& entry : node.entries) {
                nodes.push_back(entry.child);
                // The last four bytes of a node entry name the child, so they are cut off before
                // the rest is compared with the last entry below that child.
                if (!sameKey(subtreeLast(entry.child),
                             Bytes(entry.bytes).first(entry.bytes.size() - 4))) {
                    fault(name + ": node page " + std::to_string(page) + " names page " +
                          std::to_string(entry.child) +
                          " by an entry that is not the last below it");
                }
            }
            // The tail is a child without an entry of its own. There is nothing to compare it
            // with, but the pages below it still have to be visited.
            if (node.tail != 0) nodes.push_back(node.tail);
        }
        // Leaves were put on the list too, so this covers the whole tree and not just its nodes.
        indexPages_.insert(nodes.begin(), nodes.end());
    }

    // The last entry below a page; empty when there is none. Valid until the next call.
    Bytes subtreeLast(std::uint32_t page) {
        for (std::uint32_t steps = 0; steps <= pager_.pageCount(); ++steps) {
            const PageRef image = pager_.read(page);
            const IndexPageLinks current = readLastIndexEntry(layout_, *image, page, below_);
            if (current.leaf) return below_;
            if (current.tail != 0) {
                page = current.tail;
            } else if (!below_.empty()) {
                page = bigEndian(Bytes(below_).subspan(below_.size() - 4));
            } else {
                return {};
            }
        }
        return {};
    }

    Pager& pager_;
    const FormatLayout& layout_;
    std::string name_;
    const TableDefinition& table_;
    const std::function<void(Bytes, std::vector<Value>&)>& decodeRow_;
    std::vector<Value> values_;      // the row compareKey reads, its buffers reused
    std::vector<std::uint8_t> key_;  // the key compareKey makes of it, likewise
    // The data page of the row compareKey read last, and the moved row it followed last.
    PageRef rowsImage_;
    std::optional<DataPageView> rowsView_;
    std::uint32_t rowsPage_ = 0;
    RowBytes moved_;
    RowLayout row_;                               // the row checkRow reads, likewise
    std::pair<int, int> agreeingCounts_{-1, -1};  // the counts of a row that agreed last
    std::vector<Bytes> slotRows_;      // the rows of the data page checkOwnedPage reads, by slot
    std::vector<std::uint8_t> below_;  // the last entry of the page subtreeLast read last
    Faults& faults_;
    Faults& notes_;
    // The columns every row's check looks at, in the table's order, picked out once.
    std::vector<const ColumnDefinition*> longValueColumns_;
    std::vector<const ColumnDefinition*> variableColumns_;
    const bool variablePart_ = hasVariablePart(table_);
    std::set<std::uint32_t> dataPages_;
    SlotSet live_;  // home slots of live rows
    struct MovedData {
        bool present = false;     // a slot holds moved row data
        bool referenced = false;  // a home slot points at it
    };
    std::map<Slot, MovedData> movedData_;
    std::set<Slot> longValueRows_;
    std::set<std::uint32_t> longValuePages_;
    std::set<std::uint32_t> indexPages_;  // reached from the roots of its indexes
};

// The global usage map marks free pages; a page a table uses (for rows, long values or its
// indexes), or a usage bitmap page of the map itself, must not be marked.
void checkGlobalMap(Pager& pager, const FormatLayout& layout, std::set<std::uint32_t> used,
                    Faults& faults) {
    const RowBytes row = rowAt(pager, layout, kGlobalUsageMap, "the global usage map");
    const UsageMapRow map(row.bytes, "the global usage map");
    if (map.kind() == UsageMapKind::Reference) {
        for (std::size_t i = 0; i < map.bitmapSlots(); ++i) {
            // The set is a copy of the caller's, so the map's own bitmap pages can be added to it.
            // A zero names no bitmap page.
            if (map.bitmapPage(i) != 0) used.insert(map.bitmapPage(i));
        }
    }
    for (const std::uint32_t page : used) {
        std::optional<bool> free;
        try {
            free = map.marks(pager, layout, page);
        } catch (const Error& e) {
            faults.push_back(e.what());
            // Stops at the first Error, so that a broken map gives one fault and not one for each
            // page in use.
            return;
        }
        // No answer from the map for a page counts as not marked free.
        if (free.value_or(false)) {
            faults.push_back("the global usage map marks page " + std::to_string(page) +
                             " free, but it is in use");
        }
    }
}

}  // namespace

std::vector<std::string> checkTables(Pager& pager, const FormatLayout& layout,
                                     const std::vector<CheckedTable>& tables,
                                     std::vector<std::string>* notes) {
    Faults faults, dropped;
    std::set<std::uint32_t> used;
    for (const CheckedTable& table : tables) {
        // Declared outside the try so that the pages it collected before a failure can still be
        // used below. Notes go to a local list that is thrown away when the caller passed null.
        TableCheck check(pager, layout, table, faults, notes != nullptr ? *notes : dropped);
        try {
            check.run();
        } catch (const Error& e) {
            faults.push_back("table " + table.name + ": " + e.what());
        } catch (const std::exception&) {
            // Exceptions other than Error carry no message meant for the user, so a fixed sentence
            // takes their place. Error derives from std::exception and has to be caught first.
            faults.push_back("table " + table.name + ": " + kUnreadable);
        }
        used.insert(check.dataPages().begin(), check.dataPages().end());
        used.insert(check.longValuePages().begin(), check.longValuePages().end());
        used.insert(check.indexPages().begin(), check.indexPages().end());
    }
    // Runs after all tables, because only then is the set of pages in use complete; its own
    // failure still returns the faults found so far.
    try {
        checkGlobalMap(pager, layout, used, faults);
    } catch (const Error& e) {
        faults.push_back(e.what());  // it names the global usage map
    } catch (const std::exception&) {
        faults.push_back("the global usage map (page 1) holds data that cannot be read");
    }
    return faults;
}

}  // namespace jet
