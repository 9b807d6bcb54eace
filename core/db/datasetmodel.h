#pragma once
// A Qt table model over a client dataset, for the grids. Its current row stays in step with
// the dataset's cursor both ways once a selection model is bound; sorting a column sorts the
// dataset locally by the column's typed values.
#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <functional>

class ClientDataSet;
class QItemSelectionModel;

class DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetTableModel(ClientDataSet *dataset, QObject *parent = nullptr);

    ClientDataSet *DataSet() const { return ds_; }
    // Column titles other than the field names (by field name, without regard to case).
    void SetTitle(const QString &fieldName, const QString &title);
    // Lets the grid edit values in place (each edit posts to the dataset, not to the database).
    void SetEditable(bool editable) { editable_ = editable; }

    // Keeps the selection's current row and the dataset's cursor together.
    void BindSelection(QItemSelectionModel *selection);
    // Asked before the dataset follows the user to another row of the grid (toRow, 0-based);
    // false keeps the dataset where it is and puts the grid's current row back on it (after the
    // click or key that moved it is done), for a window that first asks about typed changes.
    void SetRowChangeGuard(std::function<bool(int toRow)> guard) { guard_ = std::move(guard); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void SyncSelectionFromDataSet();

    ClientDataSet *ds_;
    QPointer<QItemSelectionModel> selection_;
    QHash<QString, QString> titles_;
    bool editable_ = false;
    bool syncing_ = false;
    std::function<bool(int)> guard_;
};
