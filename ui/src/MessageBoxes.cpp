#include "MessageBoxes.h"

#include <QMessageBox>

#include "MakerTexts.h"

namespace ui {

void showMessage(QWidget* parent, const QString& text) {
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::NoIcon, maker::applicationTitle(), shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool confirmDelete(QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxPort::showMessage(const std::string& text) {
    ui::showMessage(parent_, QString::fromStdString(text));
}

}  // namespace ui
