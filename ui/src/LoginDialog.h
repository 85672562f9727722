#pragma once

#include <QDialog>

class QLineEdit;

namespace ui {

// "Database Login": the connection's name, the user name offered by the connection string and
// an empty password box that has the focus.
class LoginDialog : public QDialog {
    Q_OBJECT
  public:
    LoginDialog(QWidget* parent, const QString& connectionName, const QString& userName);

    QString userName() const;
    QString password() const;

  private:
    QLineEdit* userName_;
    QLineEdit* password_;
};

}  // namespace ui
