/*
 * Runs a parsed select statement on an Access table and serves its records for reading, editing
 * and display. open() settles the selection as a list of row ids, and records are then read one at
 * a time by position in that list. The current record lives in record_, which also takes pending
 * edits, while rows fetched for the grid are kept in cache_. Both are checked against the
 * database's reread counter: when it differs from rereadsSeen_, cached rows count as stale. Writes
 * go from record_ to the table, and commits follow separately except for deletions.
 */
#include "database/query.h"

#include <algorithm>

#include "column_values.h"
#include "database/error.h"
#include "database/name_suggestions.h"
#include "database/select_statement.h"
#include "database/table_lookup.h"
#include "encoding/codepage936.h"
#include "jet/expression.h"
#include "jet/value_text.h"

namespace database {
namespace {

// Rows kept for the grid; a screenful or two, dropped all at once when full.
constexpr std::size_t kCachedRows = 512;

// Cut to at most `characters` UTF-16 units, never between the halves of a surrogate pair.
std::u16string cutTo(std::u16string text, std::size_t characters) {
    if (text.size() <= characters) return text;
    std::size_t end = characters;
    // With a limit of 3 and a high surrogate as the third unit, the end moves back to 2 and the
    // pair is dropped whole.
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
    text.resize(end);
    return text;
}

// Code-page-936 text cut to whole characters of at most `size` bytes, as Unicode.
std::u16string cutToBytes936(std::string_view text, std::size_t size) {
    // The size is measured on the encoded text after each removal: three double-byte characters
    // take 6 bytes, so a size of 5 leaves two of them, 4 bytes.
    std::u16string characters = encoding::cp936ToUtf16(text);
    while (encoding::utf16ToCp936(characters).size() > size) characters.pop_back();
    return characters;
}

jet::Value valueOf(const jet::Column& column, std::string_view text) {
    try {
        return jet::parseValueText(column, text);
    } catch (const jet::Error& error) {
        throw Error(error.what());
    }
}

// The records the statement selects, in its order: storage order, or stably sorted by the
// keys so that equal keys keep it.
jet::RowList selectedRows(jet::Table& table, const SelectStatement& statement) {
    // With neither condition nor order, the table's own row list serves and no values need
    // scanning.
    if (!statement.where && statement.orderBy.empty()) return table.rowList();
    const std::unique_ptr<RecordFilter> filter =
        statement.where ? statement.where->bind(table.columns()) : nullptr;
    // Sort columns are resolved before the scan, so a misspelt name fails before records are read
    // for sorting.
    std::vector<std::size_t> keyColumns;
    for (const SortKey& key : statement.orderBy) {
        const std::optional<int> column = table.findColumn(key.column);
        if (!column) {
            throw Error("\"order by\" names no column of the table: \"" + key.column + "\"" +
                        nameSuggestion(key.column, columnNames(table.columns()), "columns"));
        }
        keyColumns.push_back(static_cast<std::size_t>(*column));
    }
    // Just the row id and the sort keys are kept for each record, so whole records do not pile up
    // in memory.
    struct Selected {
        jet::RowId row;
        std::vector<jet::expression::Scalar> keys;
    };
    std::vector<Selected> selected;
    table.scan([&](jet::RowId row, std::vector<jet::Value>& values) {
        if (filter && !filter->accepts(values)) return;
        Selected entry{row, {}};
        for (const std::size_t column : keyColumns) {
            entry.keys.push_back(jet::expression::scalarOf(values[column]));
        }
        selected.push_back(std::move(entry));
    });
    std::stable_sort(selected.begin(), selected.end(),
                     [&statement](const Selected& a, const Selected& b) {
                         for (std::size_t k = 0; k < a.keys.size(); ++k) {
                             const int order = jet::expression::sortOrder(a.keys[k], b.keys[k]);
                             if (order != 0) {
                                 // The first differing key decides: under "a desc, b", the rows
                                 // (1,x), (2,y), (2,x) come out as (2,x), (2,y), (1,x).
                                 return statement.orderBy[k].descending ? order > 0 : order < 0;
                             }
                         }
                         // Equal records must compare false both ways for the sort to be valid;
                         // without sort keys this holds for every pair, and the scan order stays.
                         return false;
                     });
    jet::RowList rows;
    for (const Selected& entry : selected) rows.append(entry.row);
    return rows;
}

}  // namespace

Query::Query(Connection& connection) : RecordEditor(connection), connection_(connection) {}

void Query::setSql(const std::string& statement) {
    sql_ = statement;
}

// The old table is closed before connecting, so a failed connection leaves no table open; a later
// failure closes again before the error goes on.
void Query::open() {
    close();
    connection_.connect();
    try {
        const SelectStatement statement = parseSelectStatement(sql_);
        jet::Database& database = connection_.database();
        jet::Table& table = tableNamed(database, statement.table);
        // The selection is settled here: a record edited so that it no longer meets the condition
        // keeps its place.
        rowIds_ = selectedRows(table, statement);
        // Set for Jet 3 files alone, so its presence also tells storedValue() how column sizes are
        // counted.
        jet3CodePage_.reset();
        if (database.format() == jet::Format::Jet3) jet3CodePage_ = database.codePage();
        table_ = &table;
        // Taken after the selection has been read, so that only later rereads count as changes.
        rereadsSeen_ = database.rereads();
        loadCurrent();
    } catch (...) {
        close();
        throw;
    }
}

void Query::close() {
    table_ = nullptr;
    rowIds_ = {};
    // Rows are cached by position, so entries left here would appear as records of the next table.
    cache_.clear();
    record_.clear();
    resetEditing();
}

const jet::Table& Query::openTable() const {
    requireOpen();
    return *table_;
}

const std::vector<jet::Column>& Query::columns() const {
    return openTable().columns();
}

std::optional<int> Query::findColumn(std::string_view name) const {
    return openTable().findColumn(name);
}

void Query::loadBlankRecord() {
    record_.assign(openTable().columns().size(), jet::Value{});
}

// Edited under the write lock, the record is read as the file holds it: another program may
// have changed it since it was shown.
void Query::beforeEdit() {
    // This comes before the comparison, so that a reread it causes is noticed and the record is
    // loaded afresh.
    connection_.beforeWrite();
    if (connection_.database().rereads() != rereadsSeen_) loadCurrent();
}

std::optional<std::string> Query::fieldTextOrNull(std::string_view column) const {
    const int index = columnIndex(column);
    requireRecord();
    return codePageTextOf(record_[static_cast<std::size_t>(index)],
                          table_->columns()[static_cast<std::size_t>(index)]);
}

// Shared by storeText() and checkFieldText(), so a dry run meets the same refusals as a real one.
jet::Value Query::storedValue(int column, std::string_view text) const {
    const jet::Column& definition = table_->columns()[static_cast<std::size_t>(column)];
    if (definition.autonumber) {
        throw Error("column \"" + definition.name + "\" is an autonumber and cannot be set");
    }
    if (definition.type == jet::ColumnType::Text) {
        // The size is in bytes. A size of 20 holds 10 UTF-16 units in later formats, 20
        // single-byte characters in Jet 3, and under code page 936 as many whole characters as
        // encode to 20 bytes.
        const auto size = static_cast<std::size_t>(definition.size);
        return jet3CodePage_ == 936
                   ? cutToBytes936(text, size)
                   : cutTo(encoding::cp936ToUtf16(text), jet3CodePage_ ? size : size / 2);
    }
    if (definition.type == jet::ColumnType::Memo) return encoding::cp936ToUtf16(text);
    return valueOf(definition, text);
}

void Query::checkFieldText(std::string_view column, std::string_view text) const {
    // The converted value is dropped; what matters is the Error thrown when the text cannot be
    // stored.
    storedValue(columnIndex(column), text);
}

std::u16string Query::fieldUnicodeText(std::string_view column) const {
    const int index = columnIndex(column);
    requireRecord();
    // Stored Unicode is returned as it is, since a detour through code page 936 could lose
    // characters that page lacks.
    if (const auto* text = std::get_if<std::u16string>(&record_[static_cast<std::size_t>(index)]))
        return *text;
    return encoding::cp936ToUtf16(fieldText(column));
}

void Query::storeText(int column, std::string_view text) {
    // The conversion throws before the assignment, so refused text leaves the field as it was.
    record_[static_cast<std::size_t>(column)] = storedValue(column, text);
}

void Query::writeRecord(const std::vector<int>& columns) {
    changes_.clear();
    for (const int column : columns) {
        changes_.push_back({column, record_[static_cast<std::size_t>(column)]});
    }
    connection_.beforeWrite();
    try {
        table_->updateRow(rowIds_[position()], changes_);
    } catch (...) {
        // The cached rows are dropped, but the current record is reloaded only when no edit is
        // under way.
        forgetUnsaved();
        throw;
    }
    // The current record already holds what was written; only the cached copy is stale.
    cache_.erase(position());
}

void Query::removeCurrent() {
    connection_.beforeWrite();
    try {
        table_->deleteRow(rowIds_[position()]);
        // A deletion is committed at once, so the row leaves the list only after the commit has
        // succeeded.
        connection_.database().commit();
    } catch (...) {
        rowIds_ = table_->rowList();
        keepPositionWithin(rowIds_.size());
        forgetUnsaved();
        throw;
    }
    rowIds_.erase(position());
    // Later records move down one position: after erasing position 4, the former 5 answers to 4,
    // so every cached position from there on would be wrong.
    cache_.clear();
}

void Query::saveAll() {
    connection_.database().commit();
}

void Query::saveDue() {
    connection_.database().commitIfDue();
}

// The count belongs to the database, not to this query, so a caller wanting its own share
// subtracts a starting count, as BatchRun does.
std::uint64_t Query::postedChanges() const {
    return connection_.connected() ? connection_.database().changesPosted() : 0;
}

std::uint64_t Query::savedChanges() const {
    return connection_.connected() ? connection_.database().changesSaved() : 0;
}

void Query::forgetUnsaved() {
    cache_.clear();
    if (table_ && browsing()) loadCurrent();
}

std::string Query::displayText(int row, int column) {
    const jet::Table& table = openTable();
    const jet::Column& definition = table.columns().at(static_cast<std::size_t>(column));
    // The current row is shown from record_, so the grid includes edits not yet posted.
    const bool current = static_cast<std::size_t>(row) == position() && !record_.empty();
    const jet::Value& value =
        current ? record_.at(static_cast<std::size_t>(column))
                : this->row(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    return displayTextOf(value, definition);
}

std::vector<jet::Value> Query::readRecord(std::size_t index) {
    // The read comes before the comparison because reading may itself be what notices a change in
    // the file. The index is not checked here; callers must do that.
    std::vector<jet::Value> values = table_->readRow(rowIds_[index]);
    // Another program changed the file: the other cached records may be stale.
    if (const std::uint64_t rereads = connection_.database().rereads(); rereads != rereadsSeen_) {
        rereadsSeen_ = rereads;
        cache_.clear();
    }
    return values;
}

const std::vector<jet::Value>& Query::row(std::size_t index) {
    if (index >= rowIds_.size()) {
        // Positions count from 0 but the message from 1: index 7 in a list of 7 reports record 8
        // of 7.
        throw Error("there is no record " + std::to_string(index + 1) + " of " +
                    std::to_string(rowIds_.size()));
    }
    const auto cached = cache_.find(index);
    if (cached != cache_.end()) return cached->second;
    std::vector<jet::Value> values = readRecord(index);
    // Tested after the read, which may already have emptied the cache. The returned reference
    // lasts only until its entry is dropped.
    if (cache_.size() >= kCachedRows) cache_.clear();
    return cache_.emplace(index, std::move(values)).first->second;
}

void Query::loadCurrent() {
    // A record that cannot be read leaves none current, never the one before it.
    record_.clear();
    if (rowIds_.empty()) return;
    // The current record is read past the grid's cache: a run reads each record once.
    const auto cached = cache_.find(position());
    // A cached copy is used only while the reread counter is unchanged; otherwise the record is
    // read again, which also clears the stale rows.
    const bool fresh = connection_.database().rereads() == rereadsSeen_;
    record_ = cached != cache_.end() && fresh ? cached->second : readRecord(position());
}

}  // namespace database
