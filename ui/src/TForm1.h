#pragma once

#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "ActivationTracker.h"
#include "DatabaseFileDialog.h"
#include "LoginDialog.h"
#include "MessageBoxes.h"
#include "database/batch_run.h"
#include "database/ports.h"
#include "database/switching_connection.h"
#include "database/table_selection.h"

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace ui {

class AccurateMode;
class DoubleClickArea;
class Gauge;
class RecordGrid;
class RunOptionsMenu;
class RunRecords;
class TForm2;
class WebPane;

// The main window: the database file, table and column settings in its edit boxes, the start
// button and the gauge on its top panel, the records in the grid, and three web panes.
class TForm1 : public QWidget, public database::RunSettings, public database::Panes {
    Q_OBJECT
  public:
    explicit TForm1(database::ConnectionOptions options = {});
    ~TForm1() override;

    // The About window that the About button and a completed run show; created after this one.
    void setAboutWindow(TForm2& form2);

    void FormCreate();
    void FormShow();
    void FormActivate();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    // The start button's menu: a dry run from the current record, its records in a dialog.
    void PreviewItemClick();
    // "连接数据库服务器…" of the path box's menu: a server's address becomes the database.
    void ServerItemClick();
    void Image1DblClick();

    void RefreshMainPanes() override;

    std::string databaseFile() const override;
    void setDatabaseFile(const std::string& text) override;
    std::string tableName() const override;
    std::string sourceColumn() const override;
    std::string destinationColumn() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // During a run: asks whether to stop it; the window closes once the run has stopped.
    void closeEvent(QCloseEvent* event) override;

  private:
    // Shows the About window for the batch run, through Form2 once it exists.
    class AboutLink : public database::AboutWindow {
      public:
        TForm2* form2 = nullptr;
        void show() override;
    };

    // Lets a request to close the window through while a run holds the event loop, a few
    // times a second, and says whether the user chose to stop.
    class RunStop : public database::StopRequest {
      public:
        bool stopRequested() override;
        bool running = false;
        bool stop = false;
        bool closeWhenStopped = false;

      private:
        std::chrono::steady_clock::time_point lastLook_;
    };

    // A run from the current record with `options`, telling `records` of each record; nothing
    // when the accurate mode's word list is bad (its message shown).
    std::optional<database::RunOutcome> runRecords(const database::RunOptions& options,
                                                   RunRecords& records);
    // Closes the window once the handler has ended, when the user closed it during the run.
    void closeIfAsked(database::RunOutcome outcome);
    void buildPanel();
    void buildGrid();
    void applyTabOrder();
    void centreOnDesktop();

    MessageBoxPort messages_;
    DatabaseFileDialog OpenDialog1;
    LoginDialogPrompt login_;
    AboutLink about_;
    RunStop runStop_;
    database::SwitchingConnection ADOConnection1;
    database::SwitchingQuery ADOQuery1;
    std::unique_ptr<database::TableSelection> selection_;
    std::unique_ptr<database::BatchRun> run_;
    ActivationTracker activation_;
    bool placed_ = false;

    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    Gauge* Gauge1;
    DoubleClickArea* Image1;
    WebPane* WebBrowser2;
    QPushButton* BitBtn1;
    QLineEdit* Edit1;
    QPushButton* BitBtn2;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QPushButton* BitBtn3;
    WebPane* WebBrowser1;
    QPushButton* BitBtn4;
    RecordGrid* DBGridEh1;
    WebPane* WebBrowser3;
    AccurateMode* accurateMode_;
    RunOptionsMenu* runOptions_;
    QMenu* PopupMenu2;
};

}  // namespace ui
