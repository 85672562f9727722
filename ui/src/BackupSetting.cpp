/*
 * Holds the stored backup count and the connection's count in step: the constructor applies the
 * stored one, and a confirmed dialog writes the new one to both. A cancelled dialog changes
 * neither.
 */
#include "BackupSetting.h"

#include <QAction>
#include <QInputDialog>
#include <QWidget>
#include <algorithm>

#include "Settings.h"
#include "database/backups.h"

namespace ui {
namespace {

constexpr auto kKeptKey = "backup/kept";

int rememberedCount() {
    // A missing entry gives the database's default; one that is not a number gives 0 from toInt.
    // The clamp bounds the rest, so a stored 5000 becomes 1000 and -3 becomes 0.
    const int kept =
        settings().value(QString::fromLatin1(kKeptKey), database::kDefaultKeptBackups).toInt();
    return std::clamp(kept, 0, BackupSetting::kMostKept);
}

}  // namespace

BackupSetting::BackupSetting(QWidget& panel, database::Connection& connection)
    : QObject(&panel), panel_(panel), connection_(connection) {
    connection_.setKeptBackups(rememberedCount());
    auto* action = new QAction(QStringLiteral("备份设置…"), &panel);
    action->setObjectName(QStringLiteral("BackupCountAction"));
    connect(action, &QAction::triggered, this, &BackupSetting::ask);
    panel.addAction(action);
    // With this policy Qt builds the context menu from the panel's actions; without it a right
    // click would not list the one just added.
    panel.setContextMenuPolicy(Qt::ActionsContextMenu);
}

void BackupSetting::ask() {
    QInputDialog dialog(&panel_);
    dialog.setObjectName(QStringLiteral("BackupCountDialog"));
    dialog.setWindowTitle(QStringLiteral("备份设置"));
    dialog.setLabelText(QStringLiteral("写入前备份数据库文件，保留最近的份数（0 = 不备份）："));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(0, kMostKept);
    dialog.setIntValue(rememberedCount());
    if (dialog.exec() != QDialog::Accepted) return;
    settings().setValue(QString::fromLatin1(kKeptKey), dialog.intValue());
    connection_.setKeptBackups(dialog.intValue());
}

}  // namespace ui
