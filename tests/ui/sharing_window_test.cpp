// The desktop program sharing its file with other programs: the command line writing it while
// the grid shows it, a change made behind the program's back before its run, and the program
// killed right after a delete. Every file is read back by our check and the independent readers.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <optional>

#include "TForm1.h"
#include "TForm2.h"
#include "UiTestSupport.h"

using uitest::ModalScript;

namespace {

struct Output {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Output run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

Output cli(const QStringList& arguments) {
    return run(QStringLiteral(SHOUPIN_CLI), arguments);
}

// A table's rows as one reader gives them, one JSON object a line.
QList<QJsonObject> rowsOf(const QByteArray& lines) {
    QList<QJsonObject> rows;
    for (const QByteArray& line : lines.split('\n')) {
        if (!line.isEmpty()) rows.append(QJsonDocument::fromJson(line).object());
    }
    return rows;
}

}  // namespace

class SharingWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    std::optional<uitest::Windows> windows_;

    QString copyOf(const char* name) { return uitest::copyOfTestFile(folder_, name); }

    template <typename T>
    T* child(const char* name) {
        return windows_->child<T>(name);
    }

    // Presses "打开数据库表" and logs in; the messages that followed.
    QStringList open() {
        ModalScript script;
        script.then(uitest::login(QString())).then(uitest::pressOk(script));
        QTest::mouseClick(child<QPushButton>("BitBtn3"), Qt::LeftButton);
        return script.messages();
    }

    // The code column as the grid shows it.
    QStringList shownCodes() {
        QAbstractItemModel& model = *child<QTableView>("DBGridEh1")->model();
        QStringList codes;
        for (int row = 0; row < model.rowCount(); ++row) {
            codes.append(model.index(row, 2).data().toString());
        }
        return codes;
    }

    // Our check finds no fault, and mdbtools and mdb-reader count `records` rows.
    void expectEveryReaderAgrees(const QString& file, int records) {
        const Output check = cli({QStringLiteral("check"), file});
        QVERIFY2(check.exitCode == 0, check.out + check.err);
        const Output counted = run(QStringLiteral("mdb-count"), {file, QStringLiteral("ypml")});
        QCOMPARE(counted.out.trimmed(), QByteArray::number(records));
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty() || !QFile::exists(QStringLiteral(SHOUPIN_MDB_READER))) {
            QSKIP("mdb-reader is not installed (bash scripts/setup installs it)");
        }
        const Output read =
            run(node, {QStringLiteral(SHOUPIN_MDB_READER_EXPORT), file, QStringLiteral("ypml")});
        QCOMPARE(rowsOf(read.out).size(), records);
    }

  private slots:
    void init() {
        windows_.emplace();
        QVERIFY(QTest::qWaitForWindowActive(windows_->form1.get()));
    }

    void cleanup() { windows_.reset(); }

    // The command line writes the codes, by fills from one column, then another, and by a
    // `set` of one record after another, while the window opens the table again and again: no
    // open fails, and each record shows its code before or after that writing.
    void browsingWhileTheCommandLineWritesShowsEachRecordBeforeOrAfter() {
        const QString file = copyOf("Data.mdb");
        child<QLineEdit>("Edit1")->setText(file);
        QVERIFY(open().isEmpty());
        QStringList before = shownCodes();
        const QString sources[] = {QStringLiteral("name"), QStringLiteral("spec")};
        for (int writing = 0; writing < 6; ++writing) {
            QProcess writer;
            if (writing % 3 == 2) {
                writer.start(QStringLiteral("sh"),
                             {QStringLiteral("-c"),
                              QStringLiteral("for r in $(seq 1 40); do \"$0\" set \"$1\" ypml "
                                             "--row $r --column vek --value S$2 --no-backup || "
                                             "exit 1; done"),
                              QStringLiteral(SHOUPIN_CLI), file, QString::number(writing)});
            } else {
                writer.start(QStringLiteral(SHOUPIN_CLI),
                             {QStringLiteral("fill"), file, QStringLiteral("--table"),
                              QStringLiteral("ypml"), QStringLiteral("--source"),
                              sources[writing % 2], QStringLiteral("--dest"), QStringLiteral("vek"),
                              QStringLiteral("--no-backup")});
            }
            QVERIFY(writer.waitForStarted());
            QList<QStringList> seen;
            while (writer.state() != QProcess::NotRunning) {
                const QStringList messages = open();
                QVERIFY2(messages.isEmpty(), qPrintable(messages.join(' ')));
                seen.append(shownCodes());
                writer.waitForFinished(1);
            }
            QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());
            QVERIFY(open().isEmpty());
            const QStringList after = shownCodes();
            QVERIFY(after != before);
            for (const QStringList& shown : seen) {
                QCOMPARE(shown.size(), after.size());
                for (int row = 0; row < shown.size(); ++row) {
                    QVERIFY2(shown[row] == before[row] || shown[row] == after[row],
                             qPrintable(QStringLiteral("record %1 showed \"%2\"")
                                            .arg(row + 1)
                                            .arg(shown[row])));
                }
            }
            before = after;
        }
        expectEveryReaderAgrees(file, 165);
    }

    // Another program sets a value after the table was opened: the run writes the codes and
    // keeps that value.
    void aRunAfterAnotherProgramChangedTheFileKeepsItsChange() {
        const QString file = copyOf("Data.mdb");
        child<QLineEdit>("Edit1")->setText(file);
        QVERIFY(open().isEmpty());
        const Output set =
            cli({QStringLiteral("set"), file, QStringLiteral("ypml"), QStringLiteral("--row"),
                 QStringLiteral("3"), QStringLiteral("--column"), QStringLiteral("spec"),
                 QStringLiteral("--value"), QStringLiteral("changed elsewhere"),
                 QStringLiteral("--no-backup")});
        QVERIFY2(set.exitCode == 0, set.err.constData());
        ModalScript script;
        script.then(uitest::pressOk(script));
        QTest::mouseClick(child<QPushButton>("BitBtn2"), Qt::LeftButton);
        QCOMPARE(script.messages(), QStringList{QStringLiteral("完成首拼码自动生成！")});
        windows_->form2->hide();

        const QList<QJsonObject> rows =
            rowsOf(cli({QStringLiteral("export"), file, QStringLiteral("ypml")}).out);
        QCOMPARE(rows.size(), 165);
        QCOMPARE(rows[2][QStringLiteral("spec")].toString(), QStringLiteral("changed elsewhere"));
        for (const QJsonObject& row : rows) QVERIFY(!row[QStringLiteral("vek")].isNull());
        const Output mdbtools = run(QStringLiteral("mdb-json"), {file, QStringLiteral("ypml")});
        QCOMPARE(QJsonDocument::fromJson(mdbtools.out.split('\n').value(2))
                     .object()[QStringLiteral("spec")]
                     .toString(),
                 QStringLiteral("changed elsewhere"));
        expectEveryReaderAgrees(file, 165);
    }

    // The desktop program in a process of its own deletes record 2 and is killed (SIGKILL) as
    // soon as it shows the record gone: the file no longer holds it.
    void aDeleteIsInTheFileBeforeTheProgramIsKilled() {
        const QString file = copyOf("Data.mdb");
        QProcess desktop;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SHOUPIN_SITE_HOST"), QStringLiteral("127.0.0.1:9"));
        desktop.setProcessEnvironment(environment);
        desktop.start(QStringLiteral(SHOUPIN_DESKTOP_ACTOR), {file, QStringLiteral("2")});
        QVERIFY(desktop.waitForStarted());
        QByteArray said;
        while (!said.contains("deleted") && desktop.waitForReadyRead(60000)) {
            said += desktop.readAllStandardOutput();
        }
        QVERIFY2(said.contains("deleted\n") && !said.contains("not deleted"), said.constData());
        desktop.kill();
        desktop.waitForFinished();
        QCOMPARE(desktop.exitStatus(), QProcess::CrashExit);

        const QList<QJsonObject> rows =
            rowsOf(cli({QStringLiteral("export"), file, QStringLiteral("ypml")}).out);
        QCOMPARE(rows.size(), 164);
        QCOMPARE(rows[0][QStringLiteral("id")].toInt(), 1);
        QCOMPARE(rows[1][QStringLiteral("id")].toInt(), 3);
        expectEveryReaderAgrees(file, 164);
    }
};

SHOUPIN_UI_TEST_MAIN(SharingWindowTest)
#include "sharing_window_test.moc"
