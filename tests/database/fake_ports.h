/*
 * One object stands in for the windows around the database code: it answers questions from preset
 * fields and records what it was told. A test passes the same object for several ports, sets the
 * answers before the call and inspects the records after it. Gauge calls go on to a real
 * GaugeModel, so the position read back follows the model's own limits.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/error.h"
#include "database/gauge_model.h"
#include "database/ports.h"

// Ports that record what the table selection and the batch run did to the windows.
namespace fake {

struct Ports : database::MessageBox,
               database::FilePicker,
               database::LoginPrompt,
               database::Gauge,
               database::Panes,
               database::AboutWindow,
               database::RunSettings {
    // What the user does.
    std::string file = "/nowhere/Data.mdb";
    std::string table = "ypml";
    std::string source = "name";
    std::string destination = "vek";
    // Unset by default, so pickFile returns no file until a test supplies one.
    std::optional<std::string> pickedFile;
    std::optional<std::string> typedPassword = "";  // nothing: the login is cancelled

    // What the windows saw.
    std::vector<std::string> messages;
    std::vector<database::FileDialogSettings> dialogs;
    std::vector<std::string> logins;  // "connection name/user name"
    database::GaugeModel gauge;
    // Every maximum asked for, in order, including repeats that leave the gauge unchanged.
    std::vector<int> gaugeMaxima;
    int paneRefreshes = 0;
    int aboutShown = 0;

    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::optional<std::string> pickFile(const database::FileDialogSettings& settings) override {
        dialogs.push_back(settings);
        return pickedFile;
    }
    std::optional<database::Credentials> login(const std::string& connectionName,
                                               const std::string& userName) override {
        // Logged before the cancel check, so a cancelled login still counts as a prompt shown.
        logins.push_back(connectionName + "/" + userName);
        if (!typedPassword) return std::nullopt;
        return database::Credentials{userName, *typedPassword};
    }
    void setMaxValue(int value) override {
        // Recorded first, so a maximum that the model refuses by throwing is still in the list.
        gaugeMaxima.push_back(value);
        gauge.setMaxValue(value);
    }
    void setProgress(int value) override { gauge.setProgress(value); }
    void RefreshMainPanes() override { ++paneRefreshes; }
    void show() override { ++aboutShown; }
    std::string databaseFile() const override { return file; }
    // Overwrites the field databaseFile reads, so later calls see the new path.
    void setDatabaseFile(const std::string& text) override { file = text; }
    std::string tableName() const override { return table; }
    std::string sourceColumn() const override { return source; }
    std::string destinationColumn() const override { return destination; }
};

}  // namespace fake
