/*
 * Runs one select statement on a database server and shows its records in key order, reading them
 * in pages. open parses the statement, describes the table, binds the filter, counts the records
 * and loads the first; close undoes all of it. Two windows keep separate pages, cursor_ for the
 * current record and grid_ for displayText, so that drawing rows does not move the cursor's page.
 * record_ is a copy of the current record: edits change it, writeRecord turns it into a change for
 * the connection, and both windows then take it over.
 */
#include "database/server_query.h"

#include <QSqlError>

#include "column_values.h"
#include "database/error.h"
#include "database/name_suggestions.h"
#include "database/select_statement.h"
#include "encoding/codepage936.h"

namespace database {
namespace {

constexpr std::size_t kPageSize = 1000;

QString qstring(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// At most `characters` characters (code points), never between the halves of a pair.
QString cutTo(QString text, int characters) {
    // With a limit of 2, "a", a surrogate pair and "b" give units 1, then 3, and "b" is cut off. A
    // high surrogate at the very end counts as one unit, so units never passes the size.
    int units = 0;
    for (int count = 0; units < text.size() && count < characters; ++count) {
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    text.truncate(units);
    return text;
}

}  // namespace

ServerQuery::Window::Window(QSqlDatabase db, const ServerTable& table, const RecordFilter* filter)
    : reader_(std::move(db), table, filter, kPageSize), filtered_(filter != nullptr) {}

// The reference points into the held page and lasts only until the window reads another page or
// forgets this one.
const ServerRow& ServerQuery::Window::at(std::size_t index, std::size_t count) {
    if (index >= count) {
        throw Error("there is no record " + std::to_string(index + 1) + " of " +
                    std::to_string(count));
    }
    // Reading on is enough for an index in the stretch just after the page: with records 0 to 999
    // held, that is 1000 to 1999. If nothing follows, the old page stays and the steps below
    // decide.
    if (index >= start_ + rows_.size() && !rows_.empty() && index < start_ + 2 * rows_.size()) {
        std::vector<ServerRow> next = reader_.nextPage();
        if (!next.empty()) {
            start_ += rows_.size();
            rows_ = std::move(next);
        }
    }
    if (index < start_ || index >= start_ + rows_.size()) {
        // Without a filter the new page begins at the wanted record itself. With one, pages are
        // read from the first and counted: index 2500 takes three pages of 1000 and leaves start_
        // at 2000. An empty page ends the loop when fewer records match than were counted.
        if (!filtered_) {
            rows_ = reader_.pageAt(index);
            start_ = index;
        } else {
            reader_.restart();
            start_ = 0;
            rows_ = reader_.nextPage();
            while (!rows_.empty() && index >= start_ + rows_.size()) {
                start_ += rows_.size();
                rows_ = reader_.nextPage();
            }
        }
    }
    // The count was taken earlier, so the record may have gone from the server since.
    if (index < start_ || index >= start_ + rows_.size()) {
        throw Error("record " + std::to_string(index + 1) + " is no longer in the table");
    }
    return rows_[index - start_];
}

void ServerQuery::Window::replace(std::size_t index, const ServerRow& row) {
    if (index >= start_ && index < start_ + rows_.size()) rows_[index - start_] = row;
}

void ServerQuery::Window::forget() {
    rows_.clear();
    start_ = 0;
}

ServerQuery::ServerQuery(ServerConnection& connection)
    : RecordEditor(connection), connection_(connection) {
    // The connection calls this before it commits and removes its Qt database, so that the windows
    // reading through it are gone by then. The callback holds this object, which is why the
    // destructor takes it back; the connection must outlive the query.
    connection_.setBeforeClose([this] { close(); });
}

ServerQuery::~ServerQuery() {
    connection_.setBeforeClose(nullptr);
}

void ServerQuery::open() {
    close();
    connection_.connect();
    try {
        const SelectStatement statement = parseSelectStatement(sql_);
        if (!statement.orderBy.empty()) {
            throw Error(
                "\"order by\" is not taken on a database server: its records go in the "
                "order of the table's key");
        }
        QSqlDatabase db = connection_.database();
        table_ = ServerTable::describe(db, statement.table);
        if (table_->key().empty()) {
            throw Error(
                "the table \"" + table_->name() +
                "\" has no primary key and no unique index over columns that cannot be "
                "NULL, so its records have no stable order: 必须要有一字段作为索引无重复数据");
        }
        if (statement.where) filter_ = statement.where->bind(table_->columns());
        cursor_ = std::make_unique<Window>(db, *table_, filter_.get());
        grid_ = std::make_unique<Window>(db, *table_, filter_.get());
        KeyOrderReader counting(db, *table_, filter_.get(), kPageSize);
        // Counted once: only removeCurrent adjusts it afterwards, not what other programs add or
        // delete.
        count_ = counting.count();
        loadCurrent();
    } catch (...) {
        // A failure at any step leaves the query closed rather than half open.
        close();
        throw;
    }
}

void ServerQuery::close() {
    // The windows were built from table_ and a plain pointer to filter_, so they go first. A
    // pending edit is dropped here, not posted.
    cursor_.reset();
    grid_.reset();
    filter_.reset();
    table_.reset();
    record_.clear();
    count_ = 0;
    resetEditing();
}

const ServerTable& ServerQuery::openTable() const {
    requireOpen();
    return *table_;
}

const std::vector<jet::Column>& ServerQuery::columns() const {
    return openTable().columns();
}

std::optional<int> ServerQuery::findColumn(std::string_view name) const {
    const std::optional<std::size_t> found = findName(name, columnNames(columns()));
    if (!found) return std::nullopt;
    return static_cast<int>(*found);
}

void ServerQuery::loadBlankRecord() {
    record_.assign(openTable().columns().size(), QVariant());
}

std::optional<std::string> ServerQuery::fieldTextOrNull(std::string_view column) const {
    // Looking up the column also checks that the query is open, so table_ can be used below.
    const int index = columnIndex(column);
    requireRecord();
    const jet::Column& definition = table_->columns()[static_cast<std::size_t>(index)];
    return codePageTextOf(engineValue(record_[static_cast<std::size_t>(index)], definition),
                          definition);
}

std::u16string ServerQuery::fieldUnicodeText(std::string_view column) const {
    const int index = columnIndex(column);
    requireRecord();
    const QVariant& value = record_[static_cast<std::size_t>(index)];
    // Text from the server is returned as it is, without passing through code page 936, which
    // lacks many characters. Other types and NULL follow the rules of fieldText.
    if (value.metaType().id() == QMetaType::QString && !value.isNull()) {
        const QString text = value.toString();
        return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<std::size_t>(text.size()));
    }
    return encoding::cp936ToUtf16(fieldText(column));
}

QVariant ServerQuery::storedValue(int column, std::string_view text) const {
    const ServerTable& table = openTable();
    const jet::Column& definition = table.columns()[static_cast<std::size_t>(column)];
    const std::vector<int>& key = table.key();
    // recordChange finds the record by the key values in record_, so a changed key would look for
    // the wrong record.
    if (std::find(key.begin(), key.end(), column) != key.end()) {
        throw Error("column \"" + definition.name + "\" is the table's key and cannot be set");
    }
    if (definition.autonumber) {
        throw Error("column \"" + definition.name + "\" is an autonumber and cannot be set");
    }
    QString value = qstring(encoding::cp936ToUtf16(text));
    // Text that is too long is cut to the column's length, not refused.
    if (const std::optional<int> length = table.textLength(column)) value = cutTo(value, *length);
    // Other types than text: the server converts the text, and refuses it when it must.
    return value;
}

void ServerQuery::checkFieldText(std::string_view column, std::string_view text) const {
    // Makes the same checks as storing the text, but leaves the record alone and needs no edit in
    // progress.
    storedValue(columnIndex(column), text);
}

void ServerQuery::storeText(int column, std::string_view text) {
    record_[static_cast<std::size_t>(column)] = storedValue(column, text);
}

void ServerQuery::runChange(RowChange change) {
    try {
        // The connection collects changes and sends them in groups, so an error here may concern a
        // record posted earlier.
        connection_.change(std::move(change));
    } catch (...) {
        forgetUnsaved();
        throw;
    }
}

// The change of the current record, found by its key as it was read.
static RowChange recordChange(const ServerTable& table, const ServerRow& record) {
    // With no columns set, the change is sent as a DELETE; the columns added by writeRecord make
    // it an UPDATE.
    RowChange change;
    change.table = table.quotedName();
    for (const int column : table.key()) {
        change.keyColumns << table.quotedColumn(column);
        change.keyTypes << table.arrayType(column);
        change.keyValues << record[static_cast<std::size_t>(column)];
    }
    return change;
}

void ServerQuery::writeRecord(const std::vector<int>& columns) {
    const ServerTable& table = openTable();
    RowChange change = recordChange(table, record_);
    for (const int column : columns) {
        change.columns << table.quotedColumn(column);
        change.columnTypes << table.arrayType(column);
        change.values << record_[static_cast<std::size_t>(column)];
    }
    runChange(std::move(change));
    // Reached only when the change was accepted; a refused one leaves the pages as they were read
    // or forgotten.
    cursor_->replace(position(), record_);
    grid_->replace(position(), record_);
}

void ServerQuery::removeCurrent() {
    runChange(recordChange(openTable(), record_));
    // Commits the deletion together with the changes posted before it. If that fails, count_ keeps
    // its value.
    flush();
    --count_;
    // Each later record moves down by one, so the indexes of the held pages no longer fit.
    cursor_->forget();
    grid_->forget();
}

void ServerQuery::saveAll() {
    connection_.commit();
}

void ServerQuery::saveDue() {
    connection_.commitIfDue();
}

std::uint64_t ServerQuery::postedChanges() const {
    return connection_.connected() ? connection_.changesPosted() : 0;
}

std::uint64_t ServerQuery::savedChanges() const {
    return connection_.connected() ? connection_.changesSaved() : 0;
}

// After a failed save the pages read may show changes the server never got. A server that
// cannot be read now (a lost connection) leaves no current record rather than hiding why.
void ServerQuery::forgetUnsaved() {
    // With equal counts nothing posted is unsaved, and the pages can stay.
    if (connection_.changesSaved() == connection_.changesPosted()) return;
    if (cursor_) cursor_->forget();
    if (grid_) grid_->forget();
    // During an edit record_ holds texts not yet posted; loading the record again would lose them,
    // and post could not be repeated.
    if (!table_ || !browsing()) return;
    try {
        loadCurrent();
    } catch (const Error&) {
        // No current record is left; reading it again says why.
    }
}

std::string ServerQuery::displayText(int row, int column) {
    const ServerTable& table = openTable();
    const jet::Column& definition = table.columns().at(static_cast<std::size_t>(column));
    // The current row comes from record_, so that an edit shows before it is posted.
    const bool current = static_cast<std::size_t>(row) == position() && !record_.empty();
    const QVariant& value =
        current
            ? record_.at(static_cast<std::size_t>(column))
            : grid_->at(static_cast<std::size_t>(row), count_).at(static_cast<std::size_t>(column));
    return displayTextOf(engineValue(value, definition), definition);
}

void ServerQuery::loadCurrent() {
    // A record that cannot be read leaves none current, never the one before it.
    record_.clear();
    if (count_ == 0) return;
    // A copy, so edits leave the window's page untouched and cancel can restore the record from
    // it.
    record_ = cursor_->at(position(), count_);
}

}  // namespace database
