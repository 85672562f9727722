// Writes pictures of both windows, with the sample table open, for the documentation:
//   ui_screenshots OUTPUT_FOLDER
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "TForm1.h"
#include "TForm2.h"
#include "UiTestSupport.h"

// Returns 0 when both pictures are saved, 1 when the window does not appear or a picture cannot be
// written, and 2 for a wrong number of arguments.
int main(int argc, char** argv) {
    // Comes before the application object, in the same order as in the program's own main.
    ui::prepareWebEngine();
    ui::ShoupinApplication application(argc, argv);
    application.setStyleSheet(ui::skinStyleSheet());
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    // The panes show a stand-in page of the maker's site.
    uitest::PageServer site(
        QStringLiteral(
            "<html><body style='margin:0;font:12px sans-serif;background:#f4f8fc;color:#1d4f91'>"
            "<p style='margin:6px'>青禾软件工作室 · 示例页面</p></body></html>")
            .toUtf8());
    // Set before the windows are made, so that their panes find the local page.
    qputenv("SHOUPIN_SITE_HOST", site.host().toUtf8());
    QTemporaryDir folder;
    const QString sample = folder.filePath(QStringLiteral("Data.mdb"));
    QFile::copy(QStringLiteral(SHOUPIN_TEST_DATA "/Data.mdb"), sample);
    // The copy takes over the permissions of the test file, which may be read-only; the program
    // gets a writable one.
    QFile(sample).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    ui::TForm1 form1;
    ui::TForm2 form2(form1);
    form1.setAboutWindow(form2);
    form1.show();
    if (!QTest::qWaitForWindowExposed(&form1)) {
        return 1;
    }
    form1.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(sample);
    uitest::ModalScript script;
    script.then(uitest::login(QString()));
    form1.BitBtn3Click();
    // The panes load their page in the background, so the picture waits for them.
    QTest::qWait(1500);

    // The main window is grabbed before the About window is shown; if saving the first picture
    // fails, the second is not tried.
    const bool saved =
        form1.grab().save(output.filePath(QStringLiteral("main-window.png"))) && [&] {
            form2.Show();
            QTest::qWait(1500);
            return form2.grab().save(output.filePath(QStringLiteral("about-window.png")));
        }();
    return saved ? 0 : 1;
}
