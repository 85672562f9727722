/*
 * Asks for a database file in a fresh dialog on each call, putting the data layer's settings into
 * the forms Qt expects. Only the last accepted path outlives a call; a cancelled dialog leaves it
 * as it was.
 */
#include "DatabaseFileDialog.h"

#include <QFileDialog>

namespace ui {
namespace {

// "title|pattern|title|pattern" as Qt's "title (pattern)" entries.
QStringList nameFilters(const std::string& filter) {
    const QStringList pieces = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Pieces are taken in pairs, so "A|*.a|B|*.b" gives "A (*.a)" and "B (*.b)". A title left
    // without a pattern is dropped, and an empty filter gives no entries.
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        entries.append(pieces.at(i) + QStringLiteral(" (") + pieces.at(i + 1) + QLatin1Char(')'));
    }
    return entries;
}

}  // namespace

std::optional<std::string> DatabaseFileDialog::pickFile(
    const database::FileDialogSettings& settings) {
    QFileDialog dialog(parent_, QString::fromStdString(settings.title));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(settings.filter));
    QString suffix = QString::fromStdString(settings.defaultExt);
    // Qt puts its own dot before the suffix, so ".db" is handed over as "db".
    if (suffix.startsWith(QLatin1Char('.'))) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    if (!lastChoice_.isEmpty()) {
        dialog.selectFile(lastChoice_);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    lastChoice_ = dialog.selectedFiles().constFirst();
    return lastChoice_.toStdString();
}

}  // namespace ui
