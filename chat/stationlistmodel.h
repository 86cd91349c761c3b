#pragma once
// Joins the workstation list to its grid, as a data source does: the
// grid's columns are fields of the query, its rows the query's rows, and
// its current row the query's current row.
#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace fb {
class Query;
}

namespace chat {

class StationListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // columns: the names of the fields shown, in order.
    StationListModel(fb::Query& query, const QStringList& columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The query's rows or its current row changed.
    void refresh();

signals:
    void currentRowChanged(int row);

private:
    fb::Query& query_;
    std::vector<int> fieldIndexes_;
    int rows_ = 0;
};

}  // namespace chat
