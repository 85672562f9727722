/*
 * Opens one select statement as a scrolling, editable record set over a Jet table. open() turns
 * the statement into a list of row ids, and later moves walk that list without running the
 * condition again. The record at position_ is held in record_, which edits change in memory, while
 * changes_ gathers the same values until post() hands them to the table. flush() and saveIfDue()
 * ask the database to commit. Rows shown in the grid go through cache_, which is dropped when the
 * database's reread count shows that the file changed.
 */
#include "database/query.h"

#include <algorithm>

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
    // A high surrogate in the last kept place would lose its other half, so it goes too: cutting
    // to 3 units when unit 3 opens a pair leaves 2.
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
    text.resize(end);
    return text;
}

// Code-page-936 text cut to whole characters of at most `size` bytes, as Unicode.
std::u16string cutToBytes936(std::string_view text, std::size_t size) {
    // Popping whole characters and encoding again keeps a two-byte character from being split.
    // Three Chinese characters take 6 bytes, so a size of 5 leaves two of them, 4 bytes.
    std::u16string characters = encoding::cp936ToUtf16(text);
    while (encoding::utf16ToCp936(characters).size() > size) characters.pop_back();
    return characters;
}

// The engine's text form of values, its refusals as errors of this layer.
std::string textOf(const jet::Value& value, const jet::Column& column) {
    try {
        return jet::formatValueText(value, column);
    } catch (const jet::Error& error) {
        throw Error(error.what());
    }
}

jet::Value valueOf(const jet::Column& column, std::string_view text) {
    try {
        return jet::parseValueText(column, text);
    } catch (const jet::Error& error) {
        throw Error(error.what());
    }
}

std::vector<std::string> columnNames(const jet::Table& table) {
    std::vector<std::string> names;
    for (const jet::Column& column : table.columns()) names.push_back(column.name);
    return names;
}

// The records the statement selects, in its order: storage order, or stably sorted by the
// keys so that equal keys keep it.
jet::RowList selectedRows(jet::Table& table, const SelectStatement& statement) {
    // With neither condition nor sort keys no record has to be read here.
    if (!statement.where && statement.orderBy.empty()) return table.rowList();
    // Binding and the key lookup come before the scan, so an unknown column name is reported
    // before any record is read.
    const std::unique_ptr<RecordFilter> filter =
        statement.where ? statement.where->bind(table.columns()) : nullptr;
    std::vector<std::size_t> keyColumns;
    for (const SortKey& key : statement.orderBy) {
        const std::optional<int> column = table.findColumn(key.column);
        if (!column) {
            throw Error("\"order by\" names no column of the table: \"" + key.column + "\"" +
                        nameSuggestion(key.column, columnNames(table), "columns"));
        }
        keyColumns.push_back(static_cast<std::size_t>(*column));
    }
    struct Selected {
        jet::RowId row;
        std::vector<jet::expression::Scalar> keys;
    };
    std::vector<Selected> selected;
    table.scan([&](jet::RowId row, std::vector<jet::Value>& values) {
        // The scan offers each record once; its sort keys are copied out here so that sorting
        // needs no second read.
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
                                 // Descending order reverses the test instead of negating the
                                 // result. Equal keys give false either way, as the sort requires,
                                 // and leave the decision to the next key.
                                 return statement.orderBy[k].descending ? order > 0 : order < 0;
                             }
                         }
                         return false;
                     });
    jet::RowList rows;
    for (const Selected& entry : selected) rows.append(entry.row);
    return rows;
}

}  // namespace

Query::Query(Connection& connection) : connection_(connection) {}

void Query::setSql(const std::string& statement) {
    sql_ = statement;
}

// Calling it on an open query starts over from the first record. A failure after connecting closes
// the query again, so no half-opened state remains.
void Query::open() {
    close();
    connection_.connect();
    try {
        const SelectStatement statement = parseSelectStatement(sql_);
        jet::Database& database = connection_.database();
        jet::Table& table = tableNamed(database, statement.table);
        rowIds_ = selectedRows(table, statement);
        // Holds a value for Jet 3 files alone; storedValue() reads its presence as "sizes are not
        // in UTF-16 bytes".
        jet3CodePage_.reset();
        if (database.format() == jet::Format::Jet3) jet3CodePage_ = database.codePage();
        table_ = &table;
        // Must be set before loadCurrent(), which compares it with the database's count to judge
        // whether cached records are still good.
        rereadsSeen_ = database.rereads();
        loadCurrent();
    } catch (...) {
        close();
        throw;
    }
}

// Drops pending changes without posting them and leaves the connection as it is. table_ being null
// is what marks the query as closed.
void Query::close() {
    table_ = nullptr;
    rowIds_ = {};
    cache_.clear();
    columnIndexes_.clear();
    record_.clear();
    changes_.clear();
    position_ = 0;
    state_ = State::Browse;
}

const jet::Table& Query::openTable() const {
    if (!table_) throw Error("the query is not open");
    return *table_;
}

int Query::recordCount() const {
    openTable();
    return static_cast<int>(rowIds_.size());
}

// Counts from 1. An empty result and a record being inserted have no number and give -1.
int Query::recNo() const {
    openTable();
    if (rowIds_.empty() || state_ == State::Insert) return -1;
    return static_cast<int>(position_) + 1;
}

int Query::columnIndex(std::string_view name) const {
    const jet::Table& table = openTable();
    // A run asks for the same two names on every record.
    const auto known = columnIndexes_.find(name);
    if (known != columnIndexes_.end()) return known->second;
    const std::optional<int> found = table.findColumn(name);
    if (!found) {
        throw Error("the table has no column \"" + std::string(name) + "\"" +
                    nameSuggestion(name, columnNames(table), "columns"));
    }
    columnIndexes_.emplace(std::string(name), *found);
    return *found;
}

// Does nothing when an edit is already under way, so changes gathered so far survive a second
// call.
void Query::edit() {
    const jet::Table& table = openTable();
    if (state_ != State::Browse) return;
    if (connection_.readOnly()) throw Error("the database is open read-only");
    // With no record to edit, a blank one of NULL values is started instead, so that fields can be
    // read and set. post() refuses it; cancel() or close() ends it.
    if (rowIds_.empty()) {
        record_.assign(table.columns().size(), jet::Value{});
        state_ = State::Insert;
        return;
    }
    // Edited under the write lock, the record is read as the file holds it: another program
    // may have changed it since it was shown.
    connection_.beforeWrite();
    // A changed count means record_ may be older than the file; loadCurrent() then bypasses the
    // cache and reads the row again.
    if (connection_.database().rereads() != rereadsSeen_) loadCurrent();
    state_ = State::Edit;
}

// Gives code page 936 text for text columns. NULL becomes an empty string for a Memo column and an
// error for other types; callers that must tell NULL apart use fieldTextOrNull().
std::string Query::fieldText(std::string_view column) const {
    std::optional<std::string> text = fieldTextOrNull(column);
    if (text) return std::move(*text);
    const jet::Column& definition =
        table_->columns()[static_cast<std::size_t>(columnIndex(column))];
    if (definition.type == jet::ColumnType::Memo) return {};
    throw Error("column \"" + definition.name + "\" is NULL");
}

std::optional<std::string> Query::fieldTextOrNull(std::string_view column) const {
    const int index = columnIndex(column);
    // record_ is empty when the statement selected nothing and no insert has begun.
    if (record_.empty()) throw Error("the table has no current record");
    const jet::Column& definition = table_->columns()[static_cast<std::size_t>(index)];
    const jet::Value& value = record_[static_cast<std::size_t>(index)];
    if (const auto* text = std::get_if<std::u16string>(&value))
        return encoding::utf16ToCp936(*text);
    if (jet::isNull(value)) return std::nullopt;
    return textOf(value, definition);
}

// The single place where typed text becomes a column's value. checkFieldText() and setFieldText()
// share it, so a text that passes the check is converted by the same rules when it is set.
jet::Value Query::storedValue(int column, std::string_view text) const {
    const jet::Column& definition = table_->columns()[static_cast<std::size_t>(column)];
    if (definition.autonumber) {
        throw Error("column \"" + definition.name + "\" is an autonumber and cannot be set");
    }
    if (definition.type == jet::ColumnType::Text) {
        // The column's size is in bytes. In a Jet 3 file with code page 936 the encoded bytes are
        // counted; with another code page the size is taken as a number of UTF-16 units. Other
        // formats use two bytes per unit, so a size of 100 allows 50. Longer text is cut, not
        // refused.
        const auto size = static_cast<std::size_t>(definition.size);
        return jet3CodePage_ == 936
                   ? cutToBytes936(text, size)
                   : cutTo(encoding::cp936ToUtf16(text), jet3CodePage_ ? size : size / 2);
    }
    if (definition.type == jet::ColumnType::Memo) return encoding::cp936ToUtf16(text);
    return valueOf(definition, text);
}

void Query::checkFieldText(std::string_view column, std::string_view text) const {
    // The value is discarded; what matters is whether the conversion throws.
    storedValue(columnIndex(column), text);
}

std::u16string Query::fieldUnicodeText(std::string_view column) const {
    const int index = columnIndex(column);
    if (record_.empty()) throw Error("the table has no current record");
    // Returned directly, because a detour through code page 936 would lose characters that it
    // cannot represent.
    if (const auto* text = std::get_if<std::u16string>(&record_[static_cast<std::size_t>(index)]))
        return *text;
    return encoding::cp936ToUtf16(fieldText(column));
}

void Query::setFieldText(std::string_view column, std::string_view text) {
    const int index = columnIndex(column);
    if (state_ == State::Browse) throw Error("the current record is not being edited");
    // Converted before anything is changed, so a refused text leaves both the record and the
    // pending changes as they were.
    jet::Value value = storedValue(index, text);
    record_[static_cast<std::size_t>(index)] = value;
    const auto pending =
        std::find_if(changes_.begin(), changes_.end(),
                     [index](const jet::ColumnChange& c) { return c.column == index; });
    // A column has at most one pending change: setting it twice keeps the later value.
    if (pending != changes_.end()) {
        pending->value = std::move(value);
    } else {
        changes_.push_back({index, std::move(value)});
    }
}

// Hands the pending changes to the table and returns to browsing. It does not commit; flush(),
// saveIfDue() or a deletion does.
void Query::post() {
    openTable();
    if (state_ == State::Insert) throw Error("adding records to a table is not supported");
    if (state_ == State::Browse) return;
    if (!changes_.empty()) {
        connection_.beforeWrite();
        try {
            table_->updateRow(rowIds_[position_], changes_);
        } catch (...) {
            // state_ is still Edit here, so this empties the cache but keeps record_ and changes_.
            // The caller can correct a field and post again, or cancel.
            forgetUnsaved();
            throw;
        }
        // The current record already holds what was written; only the cached copy is stale.
        cache_.erase(position_);
    }
    changes_.clear();
    state_ = State::Browse;
}

// Loading the record again undoes the values that setFieldText() wrote into record_. After an
// insert the list is still empty, so loadCurrent() clears the blank record.
void Query::cancel() {
    if (state_ == State::Browse) return;
    changes_.clear();
    state_ = State::Browse;
    loadCurrent();
}

void Query::checkBrowseMode() {
    if (state_ != State::Browse) post();
}

void Query::next() {
    openTable();
    // Pending edits are posted even on the last record, where the position then stays put. If
    // posting throws, the position has not moved.
    checkBrowseMode();
    if (position_ + 1 < rowIds_.size()) {
        ++position_;
        loadCurrent();
    }
}

void Query::moveTo(int recNo) {
    openTable();
    // Checked before posting, so a wrong number leaves an edit in progress untouched. Numbers run
    // from 1 to the record count.
    if (recNo < 1 || static_cast<std::size_t>(recNo) > rowIds_.size()) {
        throw Error("there is no record " + std::to_string(recNo) + " of " +
                    std::to_string(rowIds_.size()));
    }
    checkBrowseMode();
    position_ = static_cast<std::size_t>(recNo - 1);
    loadCurrent();
}

void Query::deleteCurrent() {
    openTable();
    // Edits to a record about to be deleted are dropped rather than posted, and the state returns
    // to Browse.
    cancel();
    if (rowIds_.empty()) throw Error("the table has no record to delete");
    if (connection_.readOnly()) throw Error("the database is open read-only");
    connection_.beforeWrite();
    try {
        table_->deleteRow(rowIds_[position_]);
        // Unlike post(), a deletion is committed at once, and the row leaves rowIds_ after the
        // commit has succeeded.
        connection_.database().commit();
    } catch (...) {
        rowIds_ = table_->rowList();
        position_ = std::min(position_, rowIds_.empty() ? 0 : rowIds_.size() - 1);
        forgetUnsaved();
        throw;
    }
    rowIds_.erase(position_);
    // Cached records are keyed by position, and those after the deleted one have moved down by
    // one.
    cache_.clear();
    // Deleting the last of three records leaves two, so position 2 becomes 1. Otherwise the
    // following record slides into place and the position holds.
    if (position_ >= rowIds_.size() && position_ > 0) --position_;
    loadCurrent();
}

void Query::flush() {
    if (!connection_.connected()) return;
    try {
        connection_.database().commit();
    } catch (...) {
        // After a failed commit the values in memory may not be what the file holds, so they are
        // read again.
        forgetUnsaved();
        throw;
    }
}

void Query::saveIfDue() {
    if (!connection_.connected()) return;
    try {
        // The database decides whether a commit is due; a call may do nothing.
        connection_.database().commitIfDue();
    } catch (...) {
        forgetUnsaved();
        throw;
    }
}

std::uint64_t Query::postedChanges() const {
    return connection_.connected() ? connection_.database().changesPosted() : 0;
}

std::uint64_t Query::savedChanges() const {
    return connection_.connected() ? connection_.database().changesSaved() : 0;
}

// Empties the cache and rereads the current record while browsing. During an edit or insert
// record_ is left alone, since reloading would wipe what the user has entered.
void Query::forgetUnsaved() {
    cache_.clear();
    if (table_ && state_ == State::Browse) loadCurrent();
}

int Query::columnCount() const {
    return static_cast<int>(openTable().columns().size());
}

std::string Query::columnName(int column) const {
    return openTable().columns().at(static_cast<std::size_t>(column)).name;
}

std::string Query::displayText(int row, int column) {
    const jet::Table& table = openTable();
    const jet::Column& definition = table.columns().at(static_cast<std::size_t>(column));
    // The current record is shown from record_, so the grid shows unsaved edits and the blank
    // record of an insert, for which rowIds_ has no entry.
    const bool current = static_cast<std::size_t>(row) == position_ && !record_.empty();
    const jet::Value& value =
        current ? record_.at(static_cast<std::size_t>(column))
                : this->row(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    if (jet::isNull(value)) return {};
    if (std::holds_alternative<jet::Binary>(value)) return "(Binary)";
    return textOf(value, definition);
}

std::vector<jet::Value> Query::readRecord(std::size_t index) {
    std::vector<jet::Value> values = table_->readRow(rowIds_[index]);
    // Another program changed the file: the other cached records may be stale.
    if (const std::uint64_t rereads = connection_.database().rereads(); rereads != rereadsSeen_) {
        rereadsSeen_ = rereads;
        cache_.clear();
    }
    return values;
}

// Serves the grid. The reference points into the cache and ends when that entry is dropped, which
// the next call may do, so use it before asking for another row.
const std::vector<jet::Value>& Query::row(std::size_t index) {
    if (index >= rowIds_.size()) {
        throw Error("there is no record " + std::to_string(index + 1) + " of " +
                    std::to_string(rowIds_.size()));
    }
    const auto cached = cache_.find(index);
    if (cached != cache_.end()) return cached->second;
    std::vector<jet::Value> values = readRecord(index);
    // Checked after readRecord(), which may already have emptied the cache.
    if (cache_.size() >= kCachedRows) cache_.clear();
    return cache_.emplace(index, std::move(values)).first->second;
}

void Query::loadCurrent() {
    if (rowIds_.empty()) {
        record_.clear();
        return;
    }
    // The current record is read past the grid's cache: a run reads each record once.
    const auto cached = cache_.find(position_);
    // A cached copy counts only while no reread has happened since the last look; otherwise
    // readRecord() fetches the row and clears the stale cache.
    const bool fresh = connection_.database().rereads() == rereadsSeen_;
    record_ = cached != cache_.end() && fresh ? cached->second : readRecord(position_);
}

}  // namespace database
