#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include "MakerTexts.h"

namespace ui {

QString errorBoxText(const QString& message) {
    // A message ending in a letter, digit or Chinese character gets its full stop; one ending
    // in punctuation such as "!" keeps it.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

void showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, maker::applicationTitle(), errorBoxText(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace ui
