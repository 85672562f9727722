/*
 * Presents a record cursor to Qt's views as a read-only table. refresh takes a snapshot of the row
 * count and column names, from which the counts and titles are answered, while data goes to the
 * live query on each call.
 */
#include "QueryTableModel.h"

#include <exception>

namespace ui {

QueryTableModel::QueryTableModel(database::RecordCursor& query, QObject* parent)
    : QAbstractTableModel(parent), query_(query) {}

void QueryTableModel::refresh() {
    // The reset makes attached views drop their selection, so the caller has to select the current
    // record again. A closed query leaves no rows and no columns.
    beginResetModel();
    rows_ = 0;
    columnNames_.clear();
    if (query_.isOpen()) {
        rows_ = query_.recordCount();
        for (int column = 0; column < query_.columnCount(); ++column) {
            columnNames_.append(QString::fromStdString(query_.columnName(column)));
        }
    }
    endResetModel();
}

int QueryTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : rows_;
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columnNames_.size());
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
    // The query may have closed or shrunk since the last refresh: with 10 rows in the snapshot and
    // 9 records left, row 9 gives an empty value instead of asking past the end.
    if (role != Qt::DisplayRole || !index.isValid() || !query_.isOpen() ||
        index.row() >= query_.recordCount()) {
        return {};
    }
    try {
        return QString::fromStdString(query_.displayText(index.row(), index.column()));
    } catch (const std::exception& failure) {
        // Painting must not be interrupted by a box; an unreadable cell shows why instead.
        return QString::fromUtf8(failure.what());
    }
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section < columnNames_.size() ? columnNames_.at(section) : QVariant();
    }
    // Row 0 is titled 1, in line with the query's record numbers.
    return section + 1;
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace ui
