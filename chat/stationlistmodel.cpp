/*
 * Shows an fb::Query as a read-only table. The constructor chooses the query fields to show by
 * name, and data and headers are read from the query on each call. The model keeps only the row
 * count, so refresh() must run whenever the query's rows or current row change. Each refresh also
 * reports the query's current row through currentRowChanged.
 */
#include "chat/stationlistmodel.h"

#include "firebird/query.h"
#include "platform/text.h"

namespace chat {

StationListModel::StationListModel(fb::Query& query, const QStringList& columns, QObject* parent)
    : QAbstractTableModel(parent), query_(query)
{
    // A name not found among the field definitions is skipped, so there can be fewer columns than
    // names. A name given twice shows twice.
    const auto& defs = query_.fieldDefs();
    for (const QString& column : columns) {
        for (int i = 0; i < int(defs.size()); ++i) {
            if (defs[i].name == column) {
                fieldIndexes_.push_back(i);
                break;
            }
        }
    }
}

int StationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int StationListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fieldIndexes_.size());
}

QVariant StationListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_)
        return {};
    return platform::fromCp1252(query_.valueAt(index.row(), fieldIndexes_[index.column()]));
}

QVariant StationListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= int(fieldIndexes_.size()))
            return {};
        const fb::FieldDef& def = query_.fieldDefs()[fieldIndexes_[section]];
        return def.displayLabel.isEmpty() ? def.name : def.displayLabel;
    }
    // The indicator column marks the current row.
    return section == query_.recNo() ? QStringLiteral("\u25B6") : QString();
}

Qt::ItemFlags StationListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void StationListModel::refresh()
{
    const int rows = query_.active() ? query_.recordCount() : 0;
    // A changed count resets the whole model. An unchanged count repaints every cell and row
    // header instead, because the current-row marker in the vertical header may have moved.
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    } else if (rows_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
    }
    emit currentRowChanged(query_.active() ? query_.recNo() : -1);
}

}  // namespace chat
