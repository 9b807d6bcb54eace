#pragma once
// A grid's column titles with the title of the column it was last sorted by in bold, over any
// table model: the statistics grids of the main window and of the statistics window sort by a
// title click and show which column they follow.
#include <QIdentityProxyModel>
#include <QString>

class ClientDataSet;

class SortedTitleModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // By field name, so that a column the next result lacks is simply not marked; "" marks none.
    void SetSortedField(const QString &field);
    QString SortedField() const { return sortedField_; }
    // A title click: the dataset sorted ascending by the column, and that column's title bold.
    // False (nothing changed) when the dataset is closed, a worker fills it or it has no such column.
    bool SortByColumn(ClientDataSet &ds, int column);
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString sortedField_;
};
