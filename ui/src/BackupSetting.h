#pragma once

#include <QObject>

#include "database/connection.h"

class QWidget;

namespace ui {

// How many backups of a file the desktop program keeps (as shoupin-cli's --keep-backups does;
// 0 makes none), remembered from run to run. Set in a small dialog from the panel's context
// menu, so that no designed control moves.
class BackupSetting : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMostKept = 1000;

    BackupSetting(QWidget& panel, database::Connection& connection);

    // The dialog "BackupCountDialog": the count as it stands, taken when confirmed.
    void ask();

  private:
    QWidget& panel_;
    database::Connection& connection_;
};

}  // namespace ui
