#pragma once

#include <string>

#include "database/connection.h"
#include "database/ports.h"
#include "database/query.h"

namespace database {

// The main window's choice of database file and opening of a table. Owns TableOpened, the
// flag that tells the batch run whether a table is open.
class TableSelection {
  public:
    TableSelection(Connection& connection, Query& query, MainFormEdits& edits, MessageBox& messages,
                   FilePicker& files);

    // The window is created: no table.
    void FormCreate();
    // The window is shown: Edit1 := the folder of programFile (up to and including its last
    // '/') followed by "Data.mdb".
    void FormShow(const std::string& programFile);
    // "选择access数据库文件": picks a file; a chosen one goes into Edit1 and closes the table.
    void BitBtn1Click();
    // "打开数据库表": closes, then opens "select * from " + Edit2 through the login;
    // "输入表名!" for an empty name, "数据库打开错误!" when the open fails (the reason is
    // kept in lastOpenError()).
    void BitBtn3Click();

    bool TableOpened() const { return tableOpened_; }
    // Why the last open failed, empty when it did not: for a log or a terminal.
    const std::string& lastOpenError() const { return lastOpenError_; }

  private:
    Connection& connection_;
    Query& query_;
    MainFormEdits& edits_;
    MessageBox& messages_;
    FilePicker& files_;
    bool tableOpened_ = false;
    std::string lastOpenError_;
};

}  // namespace database
