#pragma once

#include <string>

#include "database/data_connection.h"
#include "database/ports.h"
#include "database/record_cursor.h"

namespace database {

// The choice of database file and the opening of a table. Owns tableOpened(), the
// flag that tells the batch run whether a table is open.
class TableSelection {
  public:
    TableSelection(DataConnection& connection, RecordCursor& query, RunSettings& settings,
                   MessageBox& messages, FilePicker& files);

    // No table.
    void clear();
    // The database file := the folder of programFile (up to and including its last '/')
    // followed by "Data.mdb".
    void showDefaultFile(const std::string& programFile);
    // "选择access数据库文件": picks a file; a chosen one becomes the database file and closes
    // the table.
    void chooseFile();
    // The database given otherwise (a server's address from the desktop program's dialog)
    // becomes the database file and closes the table, as a chosen file does.
    void useDatabase(const std::string& location);
    // "打开数据库表": closes, then opens "select * from " + the table name through the login;
    // "输入表名!" for an empty name, "数据库打开错误!" when the open fails (the reason is
    // kept in lastOpenError()).
    void openTable();

    bool tableOpened() const { return tableOpened_; }
    // Why the last open failed, empty when it did not: for a log or a terminal.
    const std::string& lastOpenError() const { return lastOpenError_; }

  private:
    DataConnection& connection_;
    RecordCursor& query_;
    RunSettings& settings_;
    MessageBox& messages_;
    FilePicker& files_;
    bool tableOpened_ = false;
    std::string lastOpenError_;
};

}  // namespace database
