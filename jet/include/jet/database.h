#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/row_list.h"
#include "jet/value.h"

namespace jet {

// Every fault of the engine: a clear message naming the file and what is wrong.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class Format { Jet3, Jet4, Ace };

struct Column {
    std::string name;  // UTF-8
    ColumnType type{};
    int number = 0;  // col_num: rows are laid out by it; deleted columns leave gaps
    int size = 0;    // declared length in bytes (Jet 4 text: two per character)
    bool nullable = true;
    bool fixedLength = false;
    bool autonumber = false;  // long or GUID autonumber: not writable
    bool hyperlink = false;
    bool compressedUnicode = false;
    std::uint8_t precision = 0;  // numeric
    std::uint8_t scale = 0;      // numeric
    bool indexed = false;        // part of at least one index
    // Computed by Access from an expression (Access 2010 and later): never written here.
    bool calculated = false;
    bool operator==(const Column&) const = default;
};

struct SortOrder {
    std::uint16_t lcid = 0;
    std::uint8_t version = 0;
    bool operator==(const SortOrder&) const = default;
};

struct IndexColumn {
    int column = 0;  // position in Table::columns()
    bool ascending = true;
};

struct Index {
    std::string name;  // UTF-8
    std::vector<IndexColumn> columns;
    bool unique = false;
    bool ignoreNulls = false;
    bool required = false;
    bool primaryKey = false;
    std::optional<SortOrder> textSortOrder;  // set when a key column is text or memo
};

struct ColumnChange {
    int column = 0;  // position in Table::columns()
    Value value;     // std::monostate sets NULL
};

// What Table::scanInLanes hands rows to. Each lane is a thread of its own, which alone calls
// these for that lane.
struct LaneVisitor {
    // One row of the batch the lane works on, in storage order, in a buffer the lane reuses.
    std::function<void(std::size_t lane, std::vector<Value>& values)> row;
    // The lane's batch has no more rows: called for the batches in storage order, one at a
    // time, before the lane takes its next batch.
    std::function<void(std::size_t lane)> batchDone;
};

class Table {
  public:
    virtual ~Table() = default;
    virtual const std::string& name() const = 0;
    virtual const std::vector<Column>& columns() const = 0;
    virtual const std::vector<Index>& indexes() const = 0;
    // Column position by name, regardless of letter case, the first match winning.
    virtual std::optional<int> findColumn(std::string_view name) const = 0;
    // The row count kept in the table definition.
    virtual std::uint32_t rowCount() const = 0;
    // The live rows in storage order (data pages in page order, slots in slot order).
    virtual std::vector<RowId> rowIds() = 0;
    // The same, held compactly: what a run over a whole table keeps.
    virtual RowList rowList() { return RowList(rowIds()); }
    // One row's values in column order.
    virtual std::vector<Value> readRow(RowId row) = 0;
    // Every live row in the order of rowIds(), each page read once: what readRow would give
    // for each, handed to `visit` in a buffer that is reused between rows. A failure of
    // `visit` reaches the caller as it was thrown.
    virtual void scan(const std::function<void(RowId, std::vector<Value>&)>& visit) {
        for (const RowId row : rowIds()) {
            std::vector<Value> values = readRow(row);
            visit(row, values);
        }
    }

    // The rows of scan(), in batches of rows that follow one another, each decoded and handed
    // to visit.row on one of `lanes` threads while this one reads the file, each batch on the
    // first lane free. Where decoding needs the file (memo and OLE values, Jet 3 text) all
    // rows go to lane 0 on this thread. A failure, of the table or of the visitor, ends the
    // scan: the rows before it are handed over and their batches done, and it is thrown here
    // as scan() throws it.
    virtual void scanInLanes(std::size_t lanes, const LaneVisitor& visit);

    // Replaces the given columns' values of one row. Planned in full before any byte is
    // written; refused with an Error, writing nothing, when it cannot be done safely.
    virtual void updateRow(RowId row, std::span<const ColumnChange> changes) = 0;
    virtual void deleteRow(RowId row) = 0;
};

class Storage;

struct OpenOptions {
    std::string password;         // must equal the database password, empty when it has none
    std::optional<int> codePage;  // Jet 3 text code page instead of the header's
    bool writable = false;
    // Posted changes are committed in groups at most this far apart; zero commits each one.
    std::chrono::milliseconds commitInterval{200};
    // The file system the file is read and written through; null for the real one.
    Storage* storage = nullptr;
};

class Database {
  public:
    static std::unique_ptr<Database> open(const std::string& path, const OpenOptions& options);
    virtual ~Database() = default;  // commits whatever is pending

    virtual const std::string& path() const = 0;
    // What opening did to the file before reading it: a sentence saying that an interrupted
    // change, left by a writer that stopped mid-commit, was rolled back; empty when none was.
    virtual const std::string& recovery() const = 0;
    virtual Format format() const = 0;
    virtual int codePage() const = 0;
    virtual SortOrder sortOrder() const = 0;
    // User tables, in catalog order.
    virtual std::vector<std::string> tableNames() const = 0;
    // A user table by name, regardless of letter case; Error when there is none.
    virtual Table& table(std::string_view name) = 0;
    // Other programs may read and write the file while it is open. A change takes the write
    // lock (waiting two seconds for another writer, then an Error saying the file is locked)
    // and keeps it until commit(); taking it re-reads first what another program changed since
    // this one read the file (rereads() counts those times: rows read before then may be
    // stale). A run takes it before it reads its first record, to read what it will write
    // over.
    virtual void beginWriting() = 0;
    virtual std::uint64_t rereads() const = 0;
    // Makes every change posted so far durable now, then lets other programs write again.
    // When that fails, the file keeps what the last good commit left, the changes since are
    // dropped and later ones refused: what the file holds is what changesSaved() counts.
    virtual void commit() = 0;
    // Commits when the oldest change not yet in the file was posted commitInterval ago.
    virtual void commitIfDue() = 0;
    // Changes (updateRow, deleteRow) posted since the file was opened, and how many of the
    // first of them are in the file; the others are waiting for a commit, or lost to one that
    // failed.
    virtual std::uint64_t changesPosted() const = 0;
    virtual std::uint64_t changesSaved() const = 0;
    // Structural faults of every user table (maps, pages, rows, moved rows, row counts,
    // indexes), each saying what and where; empty when the file is sound.
    virtual std::vector<std::string> check() = 0;
    // What the last check() found odd but harmless (a stale row count), each saying what and
    // where.
    virtual const std::vector<std::string>& checkNotes() const = 0;
};

// The write lock on the file at `path` (the one a change takes), held while the object lives,
// for work on the file beside the engine such as putting a backup in its place. Taking it
// waits for another writer as a change does, then is an Error saying the file is locked.
class FileWriteLock {
  public:
    explicit FileWriteLock(const std::string& path);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

  private:
    struct Held;
    std::unique_ptr<Held> held_;
};

}  // namespace jet
