/*
 * Keeps the settings, the connection and the query in step while a database file is chosen and a
 * table opened. Choosing a file stores it and closes whatever was open; openTable then reads file
 * and table name back from the settings. tableOpened_ becomes true only after the query has
 * opened.
 */
#include "database/table_selection.h"

#include <exception>

#include "database/connection_string.h"
#include "database/messages.h"

namespace database {

TableSelection::TableSelection(DataConnection& connection, RecordCursor& query,
                               RunSettings& settings, MessageBox& messages, FilePicker& files)
    : connection_(connection),
      query_(query),
      settings_(settings),
      messages_(messages),
      files_(files) {}

void TableSelection::clear() {
    tableOpened_ = false;
}

void TableSelection::showDefaultFile(const std::string& programFile) {
    // "/opt/app/run" gives "/opt/app/Data.mdb"; a name without a slash gives plain "Data.mdb",
    // relative to the working directory.
    const std::size_t separator = programFile.find_last_of('/');
    const std::string folder =
        separator == std::string::npos ? std::string() : programFile.substr(0, separator + 1);
    settings_.setDatabaseFile(folder + "Data.mdb");
}

void TableSelection::chooseFile() {
    const std::optional<std::string> chosen = files_.pickFile(
        {messages::kDialogDefaultExt, messages::kDialogFilter, messages::kDialogTitle});
    if (!chosen) return;
    useDatabase(*chosen);
}

void TableSelection::useDatabase(const std::string& location) {
    settings_.setDatabaseFile(location);
    tableOpened_ = false;
    query_.close();
    connection_.close();
}

void TableSelection::openTable() {
    // Built before anything is closed, so if this throws, the earlier query stays open.
    const std::string connectionString = buildConnectionString(settings_.databaseFile());
    query_.close();
    connection_.close();
    tableOpened_ = false;
    connection_.setConnectionString(connectionString);
    const std::string table = settings_.tableName();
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
        // The details are kept here, while the user sees only the fixed message. The next
        // successful open clears them.
        lastOpenError_ = error.what();
        messages_.showMessage(messages::kOpenFailed);
    }
}

}  // namespace database
