#pragma once

#include <QObject>

#include "database/batch_run.h"

class QAction;
class QMenu;
class QPushButton;

namespace ui {

// The start button's context menu, since the panel's design leaves no room for more controls:
// a preview of the run, and two ticks that change the runs after it, "只填首拼码为空的记录" and
// "出错的记录跳过，继续执行", both off at first and remembered from run to run.
class RunOptionsMenu : public QObject {
    Q_OBJECT
  public:
    explicit RunOptionsMenu(QPushButton& startButton);

    // The ticked options for a run of the start button; a preview adds the dry run.
    database::RunOptions runOptions() const;
    QAction& previewItem() const { return *preview_; }

  private:
    QMenu* menu_;
    QAction* preview_;
    QAction* onlyEmpty_;
    QAction* keepGoing_;
};

}  // namespace ui
