#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace database {

// What the table selection, the batch run and the grid need of a query, whichever kind of
// database stands behind it: one table opened by "select * from <table> [where ...]", its
// records in the query's order, a current record that can be edited and posted.
//
// Column values cross this border as text in code page 936 (fieldText, setFieldText); the
// grid reads display text in UTF-8. Columns are found by name regardless of letter case, the
// first match winning; a missing one is an Error. Query documents each operation in full.
class RecordCursor {
  public:
    virtual ~RecordCursor() = default;

    virtual void setSql(const std::string& statement) = 0;
    virtual const std::string& sql() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual int recordCount() const = 0;
    virtual int recNo() const = 0;

    virtual void edit() = 0;
    virtual std::string fieldText(std::string_view column) const = 0;
    virtual std::optional<std::string> fieldTextOrNull(std::string_view column) const = 0;
    virtual void checkFieldText(std::string_view column, std::string_view text) const = 0;
    virtual std::u16string fieldUnicodeText(std::string_view column) const = 0;
    virtual void setFieldText(std::string_view column, std::string_view text) = 0;
    virtual void post() = 0;
    virtual void cancel() = 0;
    virtual void next() = 0;
    virtual void moveTo(int recNo) = 0;
    virtual void deleteCurrent() = 0;

    // Posts are made durable in groups: now (flush) or when the oldest unsaved one is as old
    // as the commit interval (saveIfDue). A failed save drops what it did not save.
    virtual void flush() = 0;
    virtual void saveIfDue() = 0;
    // Posts through the connection since it opened, and how many of them are durable.
    virtual std::uint64_t postedChanges() const = 0;
    virtual std::uint64_t savedChanges() const = 0;

    virtual int columnCount() const = 0;
    virtual std::string columnName(int column) const = 0;  // UTF-8
    virtual std::string displayText(int row, int column) = 0;
};

}  // namespace database
