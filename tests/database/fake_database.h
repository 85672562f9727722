/*
 * Puts the engine's table and database interfaces over plain vectors that a test owns. Database
 * builds one Table for each TableData and finds it by name; a Table passes out row indexes as row
 * ids and reads or writes the vectors through them. Both work by reference, so a test sees changes
 * at once, can set a refusal between calls, and finds rows and counters kept when the database is
 * opened again.
 */
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"

// An in-memory table and database behind the engine's interfaces, for the cases that the
// fixture files cannot show (a refused update, a table read only on demand).
namespace fake {

// Rows keep their index for good: a delete only sets the flag in deleted, so row ids already
// handed out stay valid. The counters leave out refused reads and updates, as those throw before
// counting.
struct TableData {
    std::string name;
    std::vector<jet::Column> columns;
    std::vector<std::vector<jet::Value>> rows;
    std::vector<bool> deleted;
    int reads = 0;
    int updates = 0;
    int deletes = 0;
    // A row index whose update the engine refuses.
    std::optional<std::size_t> refuseUpdateOf;
    // A row index that cannot be read, as on a failing disk or a lost connection.
    std::optional<std::size_t> refuseReadOf;
};

class Table : public jet::Table {
  public:
    // Gives each row a flag, new ones false, and keeps flags already set, so deletions outlast a
    // reopening. Rows added later have no flag until another Table is built, and rowIds would read
    // past the end.
    explicit Table(TableData& data) : data_(data) { data_.deleted.resize(data_.rows.size()); }
    const std::string& name() const override { return data_.name; }
    const std::vector<jet::Column>& columns() const override { return data_.columns; }
    const std::vector<jet::Index>& indexes() const override { return indexes_; }
    std::optional<int> findColumn(std::string_view name) const override {
        for (std::size_t i = 0; i < data_.columns.size(); ++i) {
            if (equalIgnoringCase(data_.columns[i].name, name)) return static_cast<int>(i);
        }
        return std::nullopt;
    }
    // Counts the rows not flagged as deleted, so it can be smaller than rows.size().
    std::uint32_t rowCount() const override {
        return static_cast<std::uint32_t>(
            std::count(data_.deleted.begin(), data_.deleted.end(), false));
    }
    std::vector<jet::RowId> rowIds() override {
        std::vector<jet::RowId> ids;
        for (std::size_t i = 0; i < data_.rows.size(); ++i) {
            // The page part carries the row index and the other part stays 0. With row 1 of three
            // deleted, the pages are 0 and 2.
            if (!data_.deleted[i]) ids.push_back({static_cast<std::uint32_t>(i), 0});
        }
        return ids;
    }
    std::vector<jet::Value> readRow(jet::RowId row) override {
        // An unset optional equals no index, so without a refusal every row passes this test.
        if (data_.refuseReadOf == row.page) throw jet::Error("the disk cannot read this row");
        ++data_.reads;
        return data_.rows.at(row.page);
    }
    // Writes only the listed columns. The refusal comes before the first write, so a refused row
    // keeps all its values.
    void updateRow(jet::RowId row, std::span<const jet::ColumnChange> changes) override {
        if (data_.refuseUpdateOf == row.page) throw jet::Error("the engine refuses this row");
        ++data_.updates;
        for (const jet::ColumnChange& change : changes) {
            data_.rows.at(row.page).at(static_cast<std::size_t>(change.column)) = change.value;
        }
    }
    void deleteRow(jet::RowId row) override {
        ++data_.deletes;
        data_.deleted.at(row.page) = true;
    }
    int changes() const { return data_.updates + data_.deletes; }

    // Compares lengths too, so "name" and " name" differ. The casts are needed because tolower is
    // undefined for negative char values, which bytes above 127 can be.
    static bool equalIgnoringCase(std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) ==
                   std::tolower(static_cast<unsigned char>(y));
        });
    }

  private:
    TableData& data_;
    std::vector<jet::Index> indexes_;
};

class Database : public jet::Database {
  public:
    // Each Table keeps a reference to its element, so the vector must outlive this object and must
    // not grow while it is in use.
    Database(std::string path, std::vector<TableData>& tables) : path_(std::move(path)) {
        for (TableData& data : tables) tables_.push_back(std::make_unique<Table>(data));
    }
    const std::string& path() const override { return path_; }
    const std::string& recovery() const override { return recovery_; }
    jet::Format format() const override { return fileFormat; }
    int codePage() const override { return fileCodePage; }
    jet::SortOrder sortOrder() const override { return {1033, 0}; }
    std::vector<std::string> tableNames() const override {
        std::vector<std::string> names;
        for (const auto& table : tables_) names.push_back(table->name());
        return names;
    }
    jet::Table& table(std::string_view name) override {
        for (const auto& table : tables_) {
            if (Table::equalIgnoringCase(table->name(), name)) return *table;
        }
        throw jet::Error(path_ + ": no table \"" + std::string(name) + "\"");
    }
    // No other program shares the file; every change is in the file at once.
    void beginWriting() override {}
    std::uint64_t rereads() const override { return 0; }
    void commit() override {}
    void commitIfDue() override {}
    // Adds up the counters in TableData, so changes made through an earlier Database over the same
    // tables are included.
    std::uint64_t changesPosted() const override {
        std::uint64_t changes = 0;
        for (const auto& table : tables_) changes += static_cast<std::uint64_t>(table->changes());
        return changes;
    }
    // Equal to the posted count because an update is in the vectors as soon as it returns; no
    // change ever waits for a commit.
    std::uint64_t changesSaved() const override { return changesPosted(); }
    jet::Format fileFormat = jet::Format::Jet4;
    int fileCodePage = 1252;
    std::vector<std::string> check() override { return {}; }
    const std::vector<std::string>& checkNotes() const override { return notes_; }

  private:
    std::string path_;
    std::string recovery_;
    std::vector<std::unique_ptr<Table>> tables_;
    std::vector<std::string> notes_;
};

// For text, size is in bytes, so 100 means 50 characters. Other properties, such as autonumber,
// are set on the result afterwards.
inline jet::Column column(std::string name, jet::ColumnType type, int size = 0) {
    jet::Column c;
    c.name = std::move(name);
    c.type = type;
    c.size = size;
    return c;
}

}  // namespace fake
