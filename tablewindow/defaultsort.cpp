/*
 * Lets the user edit the window's default sort list in a dialog and puts the result into effect. A
 * click finds a dataset to offer columns from, hands the dialog a pointer to the list and, after
 * OK, updates the sort flags before refreshing. The button's hint is rebuilt from the list on
 * showing and after each dialog.
 */
#include "tablewindow/defaultsort.h"

#include <QBoxLayout>
#include <QPushButton>

#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/widgets/sortform.h"
#include "tablewindow/model/tablequery.h"
#include "tablewindow/tablewindow.h"

void TDefaultSort::Create()
{
    SortOptBitBtn = new QPushButton(QStringLiteral("Sort"), &W);
    SortOptBitBtn->setObjectName(QStringLiteral("SortOptBitBtn"));
    SortOptBitBtn->setAutoDefault(false);
    if (QBoxLayout *nav = W.Place(TPlace::NavLeft))
        nav->insertWidget(0, SortOptBitBtn); // the strip starts with it
    else
        SortOptBitBtn->hide();
    connect(SortOptBitBtn, &QPushButton::clicked, this, &TDefaultSort::SortOptBitBtnClick);
}

void TDefaultSort::Show() { SetHint(); }

void TDefaultSort::SetHint()
{
    QStringList columns;
    for (const QString &line : W.Sort.SortFieldsLst)
        columns << SortLineField(line);
    QString hint = QStringLiteral("Default Sort Options");
    if (!columns.isEmpty())
        hint += QStringLiteral(" : ") + columns.join(QStringLiteral(", "));
    SortOptBitBtn->setToolTip(hint);
}

void TDefaultSort::SortOptBitBtnClick()
{
    // The dialog offers the table's columns; on an empty table no row has been read, so they are
    // read without rows.
    ClientDataSet &columns = ColumnsDataSet ? *ColumnsDataSet() : DM->ClientDataSet3;
    if (!columns.Active() && !ColumnsDataSet) {
        try {
            DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + W.Settings.TableName + QStringLiteral(" ROWS 0"));
        } catch (const DbError &) {
            // The grid's columns are still offered.
        }
    }
    TSortForm form(&W);
    form.SFieldList = &W.Sort.SortFieldsLst;
    // If the columns could not be read, the grid's data stands in for them.
    form.CDS = columns.Active() ? &columns : &W.GridData();
    form.GridCDS = &W.GridData();
    form.ShowGridFieldsBox = ShowGridFieldsBox;
    if (ClientDataSet *second = SecondDataSet ? SecondDataSet() : nullptr; second && second->Active()) {
        form.IsCopies = true;
        form.CDS2 = second;
    }
    if (form.exec() == QDialog::Accepted) {
        W.Sort.SortFLstActive = !W.Sort.SortFieldsLst.isEmpty();
        // The menu's sort fields are dropped on OK even when the list is empty; Cancel leaves them
        // and the flags alone.
        W.Sort.MenuSortFieldsLst.clear();
        if (ReloadsAfterOk)
            W.Sort.IsSortDesc = false;
        if (W.Sort.SortFLstActive || ReloadsAfterOk)
            W.RefreshWithNewQuery(); // the page numbers stay
    }
    SetHint();
}
