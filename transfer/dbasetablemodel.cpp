/*
 * Lets a view read a dBase table in place: row and column numbers go straight to the table as
 * record and field numbers, and text is decoded when a cell is asked for. The filter proxy sits on
 * top, takes the table from its source model and tests whole records, so it works on records no
 * view has shown. Read errors are caught in both classes.
 */
#include "transfer/dbasetablemodel.h"

#include "core/files/dbasetable.h"

TDbaseTableModel::TDbaseTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// The table must stay alive until another one, or nullptr, is set here, as the other methods read
// through the pointer.
void TDbaseTableModel::SetTable(const DbaseTable *table)
{
    // Views and the proxy drop their indexes and counts during a reset; a swap outside it would
    // leave them asking for rows the new table may not have.
    beginResetModel();
    table_ = table;
    titles_.clear();
    endResetModel();
}

void TDbaseTableModel::SetTitle(int column, const QString &title)
{
    titles_.insert(column, title);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int TDbaseTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return table_ && !parent.isValid() ? table_->RecordCount() : 0;
}

int TDbaseTableModel::columnCount(const QModelIndex &parent) const
{
    return table_ && !parent.isValid() ? table_->FieldCount() : 0;
}

QVariant TDbaseTableModel::data(const QModelIndex &index, int role) const
{
    if (!table_ || !index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return table_->Field(index.column()).IsNumeric() ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // Qt calls this while painting, so a DbaseError must not leave it.
    try {
        const QString text = table_->Text(index.row(), index.column());
        // Memos show their first line in the grid, as a grid cell has room for no more.
        if (role == Qt::DisplayRole && table_->Field(index.column()).IsMemo())
            return text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
        return role == Qt::DisplayRole ? QVariant(text) : QVariant();
    } catch (const DbaseError &e) {
        return role == Qt::ToolTipRole ? QVariant(e.Message()) : QVariant();
    }
}

QVariant TDbaseTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !table_)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Record numbers count from 1; the proxy maps its rows back to the source, so they keep their
    // numbers when others are hidden.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= table_->FieldCount())
        return {};
    return titles_.value(section, table_->Field(section).Name);
}

TSourceFilterModel::TSourceFilterModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void TSourceFilterModel::SetFilter(const TRecordFilter &filter)
{
    filter_ = filter;
    invalidateFilter();
}

bool TSourceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto *model = qobject_cast<const TDbaseTableModel *>(sourceModel());
    if (!model || !model->Table() || sourceParent.isValid())
        return true;
    try {
        return Table2FilterRecord(*model->Table(), sourceRow, filter_);
    } catch (const DbaseError &) {
        // A record whose values cannot be read is hidden.
        return false;
    }
}
