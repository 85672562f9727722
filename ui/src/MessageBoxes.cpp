/*
 * Shows the program's messages and its delete question in modal boxes. MessageBoxPort passes the
 * data layer's texts on to the free functions, so its calls too return only after the box is
 * closed.
 */
#include "MessageBoxes.h"

#include <QMessageBox>

#include "MakerTexts.h"

namespace ui {

void showMessage(QWidget* parent, const QString& text) {
    showMessage(parent, text, QString());
}

void showMessage(QWidget* parent, const QString& text, const QString& details) {
    QString shown = text;
    // Each carriage return is replaced by itself, so a "\r\n" pair would show as two line breaks.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::NoIcon, maker::applicationTitle(), shown, QMessageBox::Ok, parent);
    // Without this Qt could take a message containing tags for rich text.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty()) box.setDetailedText(details);
    box.exec();
}

bool confirmDelete(QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    // Enter then picks Cancel, so a stray key press deletes nothing.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void MessageBoxPort::showMessage(const std::string& text) {
    // The qualifier is needed because the member of the same name hides the free functions.
    ui::showMessage(parent_, QString::fromStdString(text));
}

void MessageBoxPort::showFailure(const std::string& text, const std::string& reason) {
    // The hook is optional, and it has to run before the box blocks.
    if (beforeFailure_) beforeFailure_();
    ui::showMessage(parent_, QString::fromStdString(text), QString::fromStdString(reason));
}

}  // namespace ui
