// The desktop program as a user drives it, in a process of its own that a test can kill:
// `desktop_actor FILE RECORD` opens table ypml of FILE through the main window, deletes record
// RECORD with Ctrl+Delete, prints "deleted" once the grid shows it gone, and waits to be killed.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "ShoupinApplication.h"
#include "TForm1.h"
#include "TForm2.h"
#include "WebEngineSetup.h"

namespace {

// Answers whatever modal window comes: the login with an empty password, a box with OK.
void answerModalWindows(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            std::printf("box: %s\n", qPrintable(box->text()));
            std::fflush(stdout);
            box->button(QMessageBox::Ok)->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->accept();
        }
    });
    timer.start(10);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: desktop_actor FILE RECORD\n", stderr);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int record = std::atoi(argv[2]);
    ui::prepareWebEngine();
    ui::ShoupinApplication application(argc, argv);
    ui::TForm1 form1;
    ui::TForm2 form2(form1);
    form1.setAboutWindow(form2);
    form1.show();
    QTimer answers;
    answerModalWindows(answers);

    form1.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(file);
    QTest::mouseClick(form1.findChild<QPushButton*>(QStringLiteral("BitBtn3")), Qt::LeftButton);
    auto* grid = form1.findChild<QTableView*>(QStringLiteral("DBGridEh1"));
    const int before = grid->model()->rowCount();
    grid->setFocus();
    grid->selectRow(record - 1);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    if (grid->model()->rowCount() != before - 1) {
        std::puts("not deleted");
        return 1;
    }
    std::puts("deleted");
    std::fflush(stdout);
    return application.exec();
}
