#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "ShoupinApplication.h"
#include "Skin.h"
#include "TForm1.h"
#include "TForm2.h"
#include "WebEngineSetup.h"

namespace uitest {

// The window's component of that name; a test cannot go on without it.
template <typename T>
T* component(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no component %s", name);
    }
    return found;
}

// The main window with its about window, made as the program makes them, the main one shown.
// The about window, which refers to the main one, is destroyed first.
struct Windows {
    explicit Windows(database::ConnectionOptions options = {})
        : form1(std::make_unique<ui::TForm1>(std::move(options))),
          form2(std::make_unique<ui::TForm2>(*form1)) {
        form1->setAboutWindow(*form2);
        form1->show();
    }

    template <typename T>
    T* child(const char* name) const {
        return component<T>(*form1, name);
    }

    std::unique_ptr<ui::TForm1> form1;
    std::unique_ptr<ui::TForm2> form2;
};

// A writable copy of tests/data/NAME in `folder`, in place of an earlier one.
inline QString copyOfTestFile(const QTemporaryDir& folder, const char* name) {
    const QString copy = folder.filePath(QString::fromLatin1(name));
    QFile::remove(copy);
    if (!QFile::copy(QStringLiteral(SHOUPIN_TEST_DATA "/") + QString::fromLatin1(name), copy)) {
        qFatal("cannot copy %s", name);
    }
    QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

// Answers the modal windows that a handler opens, one scripted step per window, from a timer
// while the handler waits in the window's own event loop.
class ModalScript : public QObject {
  public:
    using Step = std::function<void(QWidget&)>;

    ModalScript() {
        connect(&poll_, &QTimer::timeout, this, [this] { answerNext(); });
        poll_.start(10);
    }

    ModalScript& then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }

    bool finished() const { return steps_.empty(); }
    // The texts of the message boxes answered so far, in order.
    const QStringList& messages() const { return messages_; }
    QStringList& messages() { return messages_; }

  private:
    void answerNext() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == answered_.data() || steps_.empty()) {
            return;
        }
        answered_ = modal;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(*modal);
        // A step that failed may have left its window open, which would wait for ever.
        if (QTest::currentTestFailed() && answered_ && answered_->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(answered_.data())) {
                dialog->reject();
            } else {
                answered_->hide();
            }
        }
    }

    QTimer poll_;
    std::deque<Step> steps_;
    QPointer<QWidget> answered_;
    QStringList messages_;
};

// Closes a message box with the given button, noting its caption and text.
inline ModalScript::Step pressButton(ModalScript& script, QMessageBox::StandardButton which,
                                     QString* caption = nullptr) {
    return [&script, which, caption](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        QVERIFY2(box != nullptr, qPrintable(modal.metaObject()->className()));
        script.messages().append(box->text());
        if (caption != nullptr) {
            *caption = box->windowTitle();
        }
        QPushButton* button = qobject_cast<QPushButton*>(box->button(which));
        QVERIFY(button != nullptr);
        button->click();
    };
}

inline ModalScript::Step pressOk(ModalScript& script, QString* caption = nullptr) {
    return pressButton(script, QMessageBox::Ok, caption);
}

// Types a file name into the open-file dialog's name box and presses Return, as a user does: in
// the active dialog, with the keyboard focus in the box. Only then does the dialog drop the file
// it offered from the last choice, and QFileDialog::selectFile, which leaves the box alone while
// the box has the focus, lost the name whenever the dialog had become active first.
inline void typeFileName(QWidget& modal, const QString& file) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    QVERIFY2(dialog != nullptr, qPrintable(modal.metaObject()->className()));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    name->setFocus(Qt::OtherFocusReason);
    name->setText(file);
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY2(!dialog->isVisible(), qPrintable(QStringLiteral("the file dialog refused ") + file));
}

// Types non-ASCII text as text events, which QTest::keyClicks cannot send.
inline void typeText(QWidget& target, const QString& text) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(&target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(&target, &release);
    }
}

// The "Database Login" dialog: types the password and presses OK, or presses Cancel.
inline ModalScript::Step login(const QString& password, bool ok = true,
                               QString* shownUser = nullptr) {
    return [password, ok, shownUser](QWidget& modal) {
        QCOMPARE(modal.windowTitle(), QStringLiteral("Database Login"));
        auto* user = modal.findChild<QLineEdit*>(QStringLiteral("UserName"));
        auto* field = modal.findChild<QLineEdit*>(QStringLiteral("Password"));
        QVERIFY(user != nullptr && field != nullptr);
        if (shownUser != nullptr) {
            *shownUser = user->text();
        }
        QVERIFY(field->text().isEmpty());
        QCOMPARE(modal.focusWidget(), field);
        typeText(*field, password);
        auto* dialog = qobject_cast<QDialog*>(&modal);
        QVERIFY(dialog != nullptr);
        ok ? dialog->accept() : dialog->reject();
    };
}

// A loopback web server that answers every request with a small page and notes its path.
class PageServer : public QObject {
  public:
    explicit PageServer(QByteArray body = "<html><body>page</body></html>")
        : body_(std::move(body)) {
        connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
        server_.listen(QHostAddress::LocalHost);
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    const QStringList& requests() const { return requests_; }
    int count(const QString& path) const { return static_cast<int>(requests_.count(path)); }

  private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(*socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket& socket) {
        const QByteArray request = socket.readAll();
        const QList<QByteArray> words = request.left(request.indexOf('\r')).split(' ');
        if (words.size() < 2) {
            return;
        }
        requests_.append(QString::fromLatin1(words.at(1)));
        socket.write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Length: " +
            QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
        socket.disconnectFromHost();
    }

    QByteArray body_;
    QTcpServer server_;
    QStringList requests_;
};

}  // namespace uitest

// A test main with the program's own application object, web engine set-up and skin.
#define SHOUPIN_UI_TEST_MAIN(TestClass)          \
    int main(int argc, char** argv) {            \
        ui::prepareWebEngine();                  \
        ui::ShoupinApplication app(argc, argv);  \
        app.setStyleSheet(ui::skinStyleSheet()); \
        TestClass test;                          \
        return QTest::qExec(&test, argc, argv);  \
    }
