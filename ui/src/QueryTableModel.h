#pragma once

#include <QAbstractTableModel>

#include "database/record_cursor.h"

namespace ui {

// The open query as a table: every column titled by its name, one row per record numbered
// from 1. Cells are asked of the query only when a view shows them, so a table of any size
// opens at once.
class QueryTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit QueryTableModel(database::RecordCursor& query, QObject* parent);

    // Takes the query's shape afresh: after it was opened, closed or lost a record.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    database::RecordCursor& query_;
    int rows_ = 0;
    QStringList columnNames_;
};

}  // namespace ui
