#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/record_condition.h"
#include "database/record_editor.h"
#include "database/server_connection.h"
#include "database/server_table.h"

namespace database {

// A table of a database server opened as Query opens an Access table, with the same rules
// (record_editor.h, query.h). Its records go in the order of the table's key: a table without a
// primary key or a unique index over columns that cannot be NULL is refused, as is "order by".
// The "where" condition is evaluated here under Jet's rules, as on an Access file, so that the
// same statement selects the same records and none of its text reaches the server.
//
// Records are read in pages by key, never the whole table. Each post is one prepared
// "UPDATE <table> SET <column> = ? WHERE <key> = ?" in the connection's transaction.
class ServerQuery : public RecordEditor {
  public:
    explicit ServerQuery(ServerConnection& connection);
    ~ServerQuery() override;
    ServerQuery(const ServerQuery&) = delete;
    ServerQuery& operator=(const ServerQuery&) = delete;

    void setSql(const std::string& statement) override { sql_ = statement; }
    const std::string& sql() const override { return sql_; }
    void open() override;
    void close() override;
    bool isOpen() const override { return table_.has_value(); }

    std::optional<std::string> fieldTextOrNull(std::string_view column) const override;
    void checkFieldText(std::string_view column, std::string_view text) const override;
    std::u16string fieldUnicodeText(std::string_view column) const override;
    std::uint64_t postedChanges() const override;
    std::uint64_t savedChanges() const override;

    std::string displayText(int row, int column) override;

  private:
    // A page of records around one position: the run's and the grid's, each its own.
    class Window {
      public:
        Window(QSqlDatabase db, const ServerTable& table, const RecordFilter* filter);
        const ServerRow& at(std::size_t index, std::size_t count);
        void replace(std::size_t index, const ServerRow& row);
        void forget();

      private:
        KeyOrderReader reader_;
        bool filtered_;
        std::size_t start_ = 0;
        std::vector<ServerRow> rows_;
    };

    const std::vector<jet::Column>& columns() const override;
    std::size_t selectedCount() const override { return count_; }
    std::optional<int> findColumn(std::string_view name) const override;
    bool hasRecord() const override { return !record_.empty(); }
    void loadCurrent() override;
    void loadBlankRecord() override;
    void storeText(int column, std::string_view text) override;
    void writeRecord(const std::vector<int>& columns) override;
    void removeCurrent() override;
    void saveAll() override;
    void saveDue() override;
    void forgetUnsaved() override;

    const ServerTable& openTable() const;
    QVariant storedValue(int column, std::string_view text) const;
    void runChange(RowChange change);

    ServerConnection& connection_;
    std::string sql_;
    std::optional<ServerTable> table_;
    std::unique_ptr<RecordFilter> filter_;
    std::unique_ptr<Window> cursor_;
    std::unique_ptr<Window> grid_;
    std::size_t count_ = 0;
    ServerRow record_;  // the current record, with any pending change
};

}  // namespace database
