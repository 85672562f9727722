/*
 * Builds the login form and hands back what was typed into it. The data layer comes in through
 * LoginDialogPrompt::login, which runs the dialog modally and reads both fields after OK.
 * Cancelling or closing the dialog gives nullopt, which a caller can tell from an empty password.
 */
#include "LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ui {

LoginDialog::LoginDialog(QWidget* parent, const QString& connectionName, const QString& userName)
    : QDialog(parent), userName_(new QLineEdit(userName, this)), password_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Database Login"));
    userName_->setObjectName(QStringLiteral("UserName"));
    password_->setObjectName(QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);

    auto* database = new QLabel(connectionName, this);
    database->setObjectName(QStringLiteral("DatabaseName"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Database:"), database);
    // addRow ties the label to its field, so the ampersand makes Alt+U jump to the user name, as
    // Alt+P does to the password.
    fields->addRow(QStringLiteral("&User Name:"), userName_);
    fields->addRow(QStringLiteral("&Password:"), password_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // The hint is read once the layout is filled. The width is at least 300 and the size is then
    // fixed: a hint of 240 by 130 gives 300 by 130.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
    // Otherwise the focus would start on the user name, the first field in the tab order.
    password_->setFocus();
}

QString LoginDialog::userName() const {
    return userName_->text();
}

QString LoginDialog::password() const {
    return password_->text();
}

std::optional<database::Credentials> LoginDialogPrompt::login(const std::string& connectionName,
                                                              const std::string& userName) {
    LoginDialog dialog(parent_, QString::fromStdString(connectionName),
                       QString::fromStdString(userName));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The texts go on as typed, neither trimmed nor checked for being empty.
    return database::Credentials{dialog.userName().toStdString(), dialog.password().toStdString()};
}

}  // namespace ui
