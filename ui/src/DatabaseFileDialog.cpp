#include "DatabaseFileDialog.h"

#include <QFileDialog>

namespace ui {

DatabaseFileDialog::DatabaseFileDialog(QWidget* parent) : parent_(parent) {}

std::optional<QString> DatabaseFileDialog::choose() {
    QFileDialog dialog(parent_, QStringLiteral("打开ACCESS 数据库文件"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    // Qt's own dialog on every desktop, so that it looks and behaves the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(
        {QStringLiteral("ACCESS数据库文件 (*.mdb)"), QStringLiteral("所有文件 (*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("mdb"));
    if (!lastChoice_.isEmpty()) {
        dialog.selectFile(lastChoice_);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    lastChoice_ = dialog.selectedFiles().constFirst();
    return lastChoice_;
}

}  // namespace ui
