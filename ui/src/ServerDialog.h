#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui {

// "连接数据库服务器": the kind of database, the server (a host name, or a socket path beginning
// with '/'), its port, the database (for SQLite its file, for ODBC the data source) and the user
// name. The password is asked by the login when the table is opened, never here.
class ServerDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ServerDialog(QWidget* parent);

    // The address of what was entered, without a password.
    std::string address() const;

  private:
    void updateFields();

    QComboBox* driver_;
    QLineEdit* host_;
    QLineEdit* port_;
    QLineEdit* database_;
    QLineEdit* user_;
    QPushButton* ok_;
};

}  // namespace ui
