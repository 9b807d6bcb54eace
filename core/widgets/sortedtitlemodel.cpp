/*
 * Passes a source model through unchanged except for the font of the titles that match the sorted
 * field.
 */
#include "core/widgets/sortedtitlemodel.h"

#include <QFont>

#include "core/db/clientdataset.h"

void SortedTitleModel::SetSortedField(const QString &field)
{
    sortedField_ = field;
    // The whole header is announced, since both the old bold title and the new one must be
    // redrawn.
    if (sourceModel())
        emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

QVariant SortedTitleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The field name is compared with the displayed title, so the source model must show field
    // names as its titles.
    if (role == Qt::FontRole && orientation == Qt::Horizontal && !sortedField_.isEmpty() &&
        QIdentityProxyModel::headerData(section, orientation, Qt::DisplayRole).toString() == sortedField_) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

bool SortedTitleModel::SortByColumn(ClientDataSet &ds, int column)
{
    if (ds.HeldByWorker() || !ds.Active() || column < 0 || column >= ds.FieldCount())
        return false;
    const QString field = ds.Fields(column).FieldName();
    SetSortedField(field);
    ds.SetIndexFieldNames(field);
    return true;
}
