#include "database/table_selection.h"

#include <exception>

#include "database/connection_string.h"
#include "database/messages.h"

namespace database {

TableSelection::TableSelection(Connection& connection, Query& query, MainFormEdits& edits,
                               MessageBox& messages, FilePicker& files)
    : connection_(connection), query_(query), edits_(edits), messages_(messages), files_(files) {}

void TableSelection::FormCreate() {
    tableOpened_ = false;
}

void TableSelection::FormShow(const std::string& programFile) {
    const std::size_t separator = programFile.find_last_of('/');
    const std::string folder =
        separator == std::string::npos ? std::string() : programFile.substr(0, separator + 1);
    edits_.setEdit1Text(folder + "Data.mdb");
}

void TableSelection::BitBtn1Click() {
    const std::optional<std::string> chosen = files_.pickFile(
        {messages::kDialogDefaultExt, messages::kDialogFilter, messages::kDialogTitle});
    if (!chosen) return;
    edits_.setEdit1Text(*chosen);
    tableOpened_ = false;
    query_.close();
    connection_.close();
}

void TableSelection::BitBtn3Click() {
    const std::string connectionString = buildConnectionString(edits_.edit1Text());
    query_.close();
    connection_.close();
    tableOpened_ = false;
    connection_.setConnectionString(connectionString);
    const std::string table = edits_.edit2Text();
    if (table.empty()) {
        messages_.showMessage(messages::kEnterTableName);
        return;
    }
    const std::string statement = "select * from " + table;
    try {
        query_.setSql(statement);
        query_.open();
        tableOpened_ = true;
        lastOpenError_.clear();
    } catch (const std::exception& error) {
        lastOpenError_ = error.what();
        messages_.showMessage(messages::kOpenFailed);
    }
}

}  // namespace database
