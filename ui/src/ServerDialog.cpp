/*
 * Collects the parts of a database address and joins them into one string with
 * formatServerAddress(). The selected row of the kinds table decides which fields apply:
 * updateFields() disables the others, and address() leaves their text out. The caller reads
 * address() once the dialog has been accepted.
 */
#include "ServerDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

#include "database/server_address.h"

namespace ui {
namespace {

struct Kind {
    const char* title;
    const char* scheme;
    const char* port;  // the default, shown greyed
};
// The combo box is filled in this order, and its index selects the row here. An empty port marks a
// kind without host and port fields.
constexpr Kind kKinds[] = {{"PostgreSQL", "postgresql", "5432"},
                           {"MariaDB / MySQL", "mysql", "3306"},
                           {"SQL Server (ODBC)", "odbc", ""},
                           {"SQLite", "sqlite", ""}};

QLineEdit* makeField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

}  // namespace

ServerDialog::ServerDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ServerDialog"));
    setWindowTitle(QStringLiteral("连接数据库服务器"));
    driver_ = new QComboBox(this);
    driver_->setObjectName(QStringLiteral("ServerDriver"));
    for (const Kind& kind : kKinds) driver_->addItem(QString::fromLatin1(kind.title));
    host_ = makeField(this, "ServerHost");
    host_->setPlaceholderText(QStringLiteral("localhost"));
    port_ = makeField(this, "ServerPort");
    port_->setValidator(new QIntValidator(1, 65535, port_));
    database_ = makeField(this, "ServerDatabase");
    user_ = makeField(this, "ServerUser");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("数据库类型"), driver_);
    form->addRow(QStringLiteral("服务器"), host_);
    form->addRow(QStringLiteral("端口"), port_);
    form->addRow(QStringLiteral("数据库"), database_);
    form->addRow(QStringLiteral("用户名"), user_);
    form->addRow(buttons);

    // Connected once the box is filled and every field exists, since updateFields() uses them all;
    // the direct call then sets the first state.
    connect(driver_, &QComboBox::currentIndexChanged, this, &ServerDialog::updateFields);
    connect(database_, &QLineEdit::textChanged, this, &ServerDialog::updateFields);
    updateFields();
}

// SQLite has no server and no users, ODBC's data source names its server; OK needs a database.
void ServerDialog::updateFields() {
    const Kind& kind = kKinds[driver_->currentIndex()];
    const bool server = kind.port[0] != '\0';
    host_->setEnabled(server);
    port_->setEnabled(server);
    port_->setPlaceholderText(QString::fromLatin1(kind.port));
    // string_view compares the characters, where a plain == would compare two pointers.
    user_->setEnabled(std::string_view(kind.scheme) != "sqlite");
    ok_->setEnabled(!database_->text().trimmed().isEmpty());
}

std::string ServerDialog::address() const {
    const Kind& kind = kKinds[driver_->currentIndex()];
    const bool server = kind.port[0] != '\0';
    std::optional<int> port;
    // The greyed default is not text: PostgreSQL with the port left blank passes no port, not
    // 5432.
    if (server && !port_->text().isEmpty()) port = port_->text().toInt();
    // Disabled fields keep what was typed, so a host entered before switching to SQLite has to be
    // dropped here.
    return database::formatServerAddress(
        kind.scheme, server ? host_->text().trimmed().toStdString() : std::string(), port,
        database_->text().trimmed().toStdString(),
        user_->isEnabled() ? user_->text().trimmed().toStdString() : std::string());
}

}  // namespace ui
