#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/connection.h"
#include "database/record_editor.h"
#include "jet/database.h"

namespace database {

// One table of the connection's database, opened by the statement
// "select * from <table> [where <condition>] [order by <columns>]" (select_statement.h): the
// records it selects, in its order, with a current record that can be edited and posted.
//
// Column values cross this border as text in code page 936 (fieldText, setFieldText); the
// grid reads display text in UTF-8. Numbers are written in the C locale ("12.5", "-3"),
// dates as "YYYY-MM-DD HH:MM:SS", yes/no as "True"/"False". Columns are found by name
// regardless of letter case, the first match winning; a missing one is an Error.
//
// Rows are read when asked for, with a small cache, so a table of any size opens at once.
class Query : public RecordEditor {
  public:
    explicit Query(Connection& connection);

    // SQL.Clear then SQL.Add: the statement that open() runs.
    void setSql(const std::string& statement) override;
    const std::string& sql() const override { return sql_; }

    // Connects if needed and opens the table, the first record current. Any failure is an
    // Error and leaves the query closed.
    void open() override;
    // Drops a pending edit; harmless when closed.
    void close() override;
    bool isOpen() const override { return table_ != nullptr; }

    // The edit state of records (record_editor.h), documented here as the whole query behaves:
    //
    // recordCount() errors when closed. recNo() is the 1-based position of the current record;
    // -1 when there is none or one is being inserted.
    //
    // edit() puts the current record in edit state (nothing when it already is), under the write
    // lock and read again when another program changed the file or it could not be read before;
    // on an empty query a blank record, every column NULL, is inserted instead.
    //
    // fieldText() is the named column of the current record as code-page-936 text. A memo NULL
    // reads as empty text; any other NULL, and binary data, are an Error.
    //
    // setFieldText() sets the named column of the edited record from code-page-936 text: text is
    // cut to the column's size in characters; other types convert and refuse an invalid value;
    // autonumber columns refuse. An Error when not editing.
    //
    // post() writes the edited record to the file and returns to browsing. An Error when the
    // database refuses it (inserting records is not supported); the edit then stays pending.
    // cancel() drops the pending edit or insert; nothing when browsing.
    //
    // next() goes to the next record (posting a pending edit first); on the last one it stays.
    // moveTo() makes record recNo (1-based) current, posting a pending edit first; the grid's
    // selection. An Error when out of range. A record that cannot be read is an Error and leaves
    // no current record, its position kept.
    //
    // deleteCurrent() deletes the current record from the file, committed before it returns;
    // the next one (or the new last) becomes current.
    //
    // flush() makes every posted change durable now. When that fails, what was not saved is
    // dropped: the records read again show the file. saveIfDue() commits when the oldest
    // unsaved post is as old as the commit interval; else nothing.

    // fieldText's value, with NULL (a memo's too) as nothing.
    std::optional<std::string> fieldTextOrNull(std::string_view column) const override;
    // Whether setFieldText would take the text: an Error when it would refuse it. Needs no edit.
    void checkFieldText(std::string_view column, std::string_view text) const override;
    // The same value as Unicode, with no trip through code page 936, so that characters it
    // cannot hold reach the caller too.
    std::u16string fieldUnicodeText(std::string_view column) const override;
    // Posts (and deletes) through the connection since it opened the file, and how many of
    // them are in the file; both 0 when not connected.
    std::uint64_t postedChanges() const override;
    std::uint64_t savedChanges() const override;

    // For the grid; all Errors when closed. The cell's text in UTF-8, NULL shown empty; the
    // current record shows its pending edit.
    std::string displayText(int row, int column) override;

  private:
    const std::vector<jet::Column>& columns() const override;
    std::size_t selectedCount() const override { return rowIds_.size(); }
    std::optional<int> findColumn(std::string_view name) const override;
    bool hasRecord() const override { return !record_.empty(); }
    void loadCurrent() override;
    void beforeEdit() override;
    void loadBlankRecord() override;
    void storeText(int column, std::string_view text) override;
    void writeRecord(const std::vector<int>& columns) override;
    void removeCurrent() override;
    void saveAll() override;
    void saveDue() override;
    // The cached records may show changes the file never got.
    void forgetUnsaved() override;

    const jet::Table& openTable() const;
    jet::Value storedValue(int column, std::string_view text) const;
    const std::vector<jet::Value>& row(std::size_t index);
    std::vector<jet::Value> readRecord(std::size_t index);

    Connection& connection_;
    std::string sql_;
    jet::Table* table_ = nullptr;
    // Access 97 text is stored in the file's code page, its size counted in those bytes.
    std::optional<int> jet3CodePage_;
    jet::RowList rowIds_;
    std::vector<jet::Value> record_;          // the current record, with any pending change
    std::vector<jet::ColumnChange> changes_;  // kept between posts for its room
    std::unordered_map<std::size_t, std::vector<jet::Value>> cache_;
    std::uint64_t rereadsSeen_ = 0;  // the database's rereads() the cache is in step with
};

}  // namespace database
