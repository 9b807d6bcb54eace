/*
 * Serves a client dataset to Qt item views without copying its rows: the view's calls read
 * straight from the dataset, and the dataset's signals come back out as model signals. While a
 * worker holds the dataset, or it is closed, the model reports no rows and no columns, and the
 * other methods lean on that. Cursor and selection drive each other, with one shared flag breaking
 * the loop. The dataset is a plain pointer that is not owned, so it must outlive its use here.
 */
#include "core/db/datasetmodel.h"

#include <QItemSelectionModel>
#include <QTimer>

#include "core/db/clientdataset.h"

DataSetTableModel::DataSetTableModel(ClientDataSet *dataset, QObject *parent) : QAbstractTableModel(parent), ds_(dataset)
{
    connect(ds_, &ClientDataSet::layoutReset, this, [this] {
        beginResetModel();
        endResetModel();
        SyncSelectionFromDataSet();
    });
    // Rows that arrive while the dataset is fed are inserted, so that the grid keeps its place.
    connect(ds_, &ClientDataSet::rowsAboutToBeAppended, this, [this](int first, int last) {
        // Tested here and again at the end signal, so that a begin without its end is never
        // announced; a held dataset counts 0 rows anyway.
        if (!ds_->HeldByWorker())
            beginInsertRows({}, first, last);
    });
    connect(ds_, &ClientDataSet::rowsAppended, this, [this] {
        if (!ds_->HeldByWorker())
            endInsertRows();
    });
    connect(ds_, &ClientDataSet::recordChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    });
    connect(ds_, &ClientDataSet::afterScroll, this, [this] { SyncSelectionFromDataSet(); });
    // A grid repaints whenever it is exposed: while a worker fills the rows it must see none.
    connect(ds_, &ClientDataSet::heldByWorkerChanged, this, [this] {
        // The reset makes the view ask for the counts again: 0 while held, the real ones after
        // release.
        beginResetModel();
        endResetModel();
        if (!ds_->HeldByWorker())
            SyncSelectionFromDataSet();
    });
}

void DataSetTableModel::SetTitle(const QString &fieldName, const QString &title)
{
    titles_[fieldName.toUpper()] = title;
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

void DataSetTableModel::BindSelection(QItemSelectionModel *selection)
{
    selection_ = selection;
    connect(selection, &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (syncing_ || !current.isValid() || ds_->HeldByWorker() || !ds_->Active())
            return;
        // RecNo counts from 1 and model rows from 0, so row 4 is record 5. The guard is asked only
        // when the cursor would really move.
        if (ds_->RecNo() != current.row() + 1 && guard_ && !guard_(current.row())) {
            // The view is still busy with the click or key that moved it.
            QTimer::singleShot(0, this, [this] { SyncSelectionFromDataSet(); });
            return;
        }
        // SetRecNo can raise afterScroll; the flag keeps that from setting the selection from
        // within its own change.
        syncing_ = true;
        if (ds_->RecNo() != current.row() + 1)
            ds_->SetRecNo(current.row() + 1);
        syncing_ = false;
    });
    SyncSelectionFromDataSet();
}

void DataSetTableModel::SyncSelectionFromDataSet()
{
    if (!selection_ || syncing_ || ds_->HeldByWorker() || !ds_->Active() || ds_->IsEmpty())
        return;
    const int row = ds_->RecNo() - 1;
    if (selection_->currentIndex().row() == row)
        return;
    // Keeps the currentRowChanged handler from asking the guard or moving the cursor for a change
    // that came from the dataset.
    syncing_ = true;
    // The user's column is kept; with no current index it is -1 and becomes 0.
    const int col = std::max(0, selection_->currentIndex().column());
    selection_->setCurrentIndex(index(row, col), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    syncing_ = false;
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || ds_->HeldByWorker() || !ds_->Active() ? 0 : ds_->RecordCount();
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || ds_->HeldByWorker() || !ds_->Active() ? 0 : ds_->FieldCount();
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    // Also turns away indexes a view still has from before a worker took the rows.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return ds_->TextAt(index.row(), index.column());
    if (role == Qt::EditRole)
        return ds_->ValueAt(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && IsNumericKind(ds_->Def(index.column()).kind))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return {};
    const QString name = ds_->Def(section).name;
    return titles_.value(name.toUpper(), name);
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_ && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!editable_ || role != Qt::EditRole || !index.isValid() || ds_->HeldByWorker())
        return false;
    // The field is written on the current record, so the cursor goes to the edited row first; the
    // guard is not asked.
    ds_->SetRecNo(index.row() + 1);
    ds_->Edit();
    ds_->Fields(index.column()).SetValue(value);
    ds_->Post();
    return true;
}

void DataSetTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    ds_->SortByField(column, order == Qt::DescendingOrder);
}
