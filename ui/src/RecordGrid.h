#pragma once

#include <QTableView>

#include "database/record_cursor.h"

namespace ui {

class QueryTableModel;

// The grid over the open query: whole rows selected, nothing edited, the selected row being
// the query's current record. Ctrl+Delete deletes the current record after a confirmation.
class RecordGrid : public QTableView {
    Q_OBJECT
  public:
    RecordGrid(QWidget* parent, database::RecordCursor& query);

    // Shows the query as it is now, its current record selected.
    void showQuery();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void followSelection(const QModelIndex& current);
    void deleteCurrentRecord();

    database::RecordCursor& query_;
    QueryTableModel* model_;
    bool showing_ = false;
};

}  // namespace ui
