#pragma once
// The source grid's models: a table model over a dBase table that decodes only the cells a view
// asks for, and the filter proxy that hides the records the record filter refuses.
#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>

#include "transfer/recordfilter.h"

class DbaseTable;

class TDbaseTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDbaseTableModel(QObject *parent = nullptr);

    // Shows another table (nullptr: none); the model does not own it.
    void SetTable(const DbaseTable *table);
    const DbaseTable *Table() const { return table_; }
    // Column titles other than the field names; cleared with the table.
    void SetTitle(int column, const QString &title);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // A value whose memo is damaged shows blank, with the reader's message as its tooltip.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const DbaseTable *table_ = nullptr;
    QHash<int, QString> titles_;
};

class TSourceFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TSourceFilterModel(QObject *parent = nullptr);
    const TRecordFilter &Filter() const { return filter_; }
    void SetFilter(const TRecordFilter &filter);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    TRecordFilter filter_;
};
