#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

#include "../database/fake_database.h"
#include "UiTestSupport.h"

namespace uitest {

// The tables of the in-memory database, made before the windows that open it.
struct FakeTables {
    std::vector<fake::TableData> tables;
};

// Both windows over an in-memory database at /nowhere/Data.mdb with one table, ypml: id,
// name (text 50), vek (text 10), price (double). The database wants the password "secret".
class WindowOnFakeTable : public FakeTables, public Windows {
  public:
    explicit WindowOnFakeTable(int rows = 0)
        : FakeTables{{ypml(rows)}}, Windows(openingFake(tables)) {
        if (!QTest::qWaitForWindowActive(form1.get())) {
            qFatal("the main window did not become active");
        }
        child<QLineEdit>("Edit1")->setText(QStringLiteral("/nowhere/Data.mdb"));
    }

    QTableView& grid() const { return *child<QTableView>("DBGridEh1"); }
    QString cell(int row, int column) const {
        return grid().model()->index(row, column).data().toString();
    }

    void click(const char* button) const {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }

    // Presses "打开数据库表" and logs in with the right password.
    void openTable() const {
        ModalScript script;
        script.then(login(QStringLiteral("secret")));
        click("BitBtn3");
        QVERIFY(script.finished());
        QVERIFY(script.messages().isEmpty());
    }

  private:
    static fake::TableData ypml(int rows) {
        fake::TableData ypml;
        ypml.name = "ypml";
        ypml.columns = {fake::column("id", jet::ColumnType::Long),
                        fake::column("name", jet::ColumnType::Text, 100),
                        fake::column("vek", jet::ColumnType::Text, 20),
                        fake::column("price", jet::ColumnType::Double)};
        const std::u16string names[] = {u"阿莫西林胶囊", u"板蓝根颗粒", u"复方甘草片",
                                        u"维生素C片"};
        for (int i = 0; i < rows; ++i) {
            ypml.rows.push_back({std::int32_t{i + 1}, names[i % 4], jet::Value{}, 1.5});
        }
        return ypml;
    }

    // Opens `tables` (which the tests change between runs) at its one path, with its password.
    static database::ConnectionOptions openingFake(std::vector<fake::TableData>& tables) {
        database::ConnectionOptions options;
        options.backup = false;
        options.opener = [&tables](const std::string& path, const jet::OpenOptions& open) {
            if (path != "/nowhere/Data.mdb") throw jet::Error(path + ": no such file");
            if (open.password != "secret") throw jet::Error(path + ": wrong password");
            return std::make_unique<fake::Database>(path, tables);
        };
        return options;
    }
};

}  // namespace uitest
