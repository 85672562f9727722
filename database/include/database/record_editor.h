#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/data_connection.h"
#include "database/record_cursor.h"
#include "jet/database.h"

namespace database {

// The life of the current record that every kind of query shares: browsing, editing or
// inserting it, its pending changes, posting or dropping them, moving to another record and
// deleting it. The query behind it reads, converts and writes the values, each for its own
// kind of database, through the steps below.
class RecordEditor : public RecordCursor {
  public:
    int recordCount() const final;
    int recNo() const final;

    void edit() final;
    std::string fieldText(std::string_view column) const final;
    void setFieldText(std::string_view column, std::string_view text) final;
    void post() final;
    void cancel() final;
    void next() final;
    void moveTo(int recNo) final;
    void deleteCurrent() final;
    void flush() final;
    void saveIfDue() final;

    int columnCount() const final;
    std::string columnName(int column) const final;

  protected:
    explicit RecordEditor(DataConnection& connection);

    // An Error when the query is not open.
    void requireOpen() const;
    // An Error when there is no current record.
    void requireRecord() const;
    // The column's position among columns(), found by name regardless of letter case; an Error
    // naming the nearest columns when there is none.
    int columnIndex(std::string_view name) const;
    std::size_t position() const { return position_; }
    bool browsing() const { return state_ == State::Browse; }
    // Keeps the current position among `count` records: the last one when it was past them.
    void keepPositionWithin(std::size_t count);
    // Back to browsing the first record, nothing pending, no column known: for a closed query.
    void resetEditing();

  private:
    enum class State { Browse, Edit, Insert };

    // The open query's columns; an Error when it is closed.
    virtual const std::vector<jet::Column>& columns() const = 0;
    // The records the query selects.
    virtual std::size_t selectedCount() const = 0;
    virtual std::optional<int> findColumn(std::string_view name) const = 0;
    virtual bool hasRecord() const = 0;
    // Makes the record at position() current; none when the query selects none, nor when it
    // cannot be read.
    virtual void loadCurrent() = 0;
    // Before an existing record enters edit state.
    virtual void beforeEdit() {}
    // Makes a record of NULL values current, for an insert.
    virtual void loadBlankRecord() = 0;
    // Stores the text in the current record's column, converted as the column needs.
    virtual void storeText(int column, std::string_view text) = 0;
    // Writes the named columns of the current record, as it now holds them, to the database.
    virtual void writeRecord(const std::vector<int>& columns) = 0;
    // Deletes the current record, durably, and drops it from the selected records.
    virtual void removeCurrent() = 0;
    // Makes every posted change durable now, or only when the oldest is due.
    virtual void saveAll() = 0;
    virtual void saveDue() = 0;
    // After a failed save: what was read may show changes the database never got.
    virtual void forgetUnsaved() = 0;

    DataConnection& connection_;
    std::size_t position_ = 0;
    State state_ = State::Browse;
    // The columns set since the record entered edit state, in the order first set.
    std::vector<int> changed_;
    // Column positions by the names asked for; names compare by their exact text.
    mutable std::map<std::string, int, std::less<>> columnIndexes_;
};

}  // namespace database
