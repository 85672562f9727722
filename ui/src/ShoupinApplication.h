#pragma once

#include <QApplication>

namespace ui {

// The application object: a failure that escapes an event handler is shown in the error box,
// and the program goes on with the next event.
class ShoupinApplication : public QApplication {
    Q_OBJECT
  public:
    ShoupinApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ui
