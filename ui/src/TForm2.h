#pragma once

#include <QWidget>

#include "ActivationTracker.h"

class QGroupBox;
class QTextEdit;
class QPushButton;

namespace ui {

class WebPane;

// The About window: the maker's note, accounts and contacts, a pane with a page of the maker's
// site and a button that opens the site's home page in the user's browser. Closing it only
// hides it.
class TForm2 : public QWidget {
    Q_OBJECT
  public:
    // Centred over mainWindow the first time it shows.
    explicit TForm2(QWidget& mainWindow);

    // Shows the window without waiting, or brings it to the front when it is showing.
    void Show();

    void BitBtn1Click();
    void Button1Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void placeFirstTime();

    QWidget& mainWindow_;
    ActivationTracker activation_;
    bool placed_ = false;
    QTextEdit* Memo1;
    QGroupBox* GroupBox1;
    QTextEdit* Memo2;
    QTextEdit* Memo3;
    QPushButton* BitBtn1;
    WebPane* WebBrowser1;
    QPushButton* Button1;
};

}  // namespace ui
