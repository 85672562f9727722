#pragma once

#include <QDialog>

#include "database/ports.h"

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

// The data layer's login, asked in a LoginDialog over one window.
class LoginDialogPrompt : public database::LoginPrompt {
  public:
    explicit LoginDialogPrompt(QWidget* parent) : parent_(parent) {}

    std::optional<database::Credentials> login(const std::string& connectionName,
                                               const std::string& userName) override;

  private:
    QWidget* parent_;
};

}  // namespace ui
