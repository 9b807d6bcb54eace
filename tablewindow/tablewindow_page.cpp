// The table window's query and page: building the query from the modules' search values and the
// sort state, running it into the grid, the paging buttons, the record counter and its count.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <exception>

#include "core/datamodule/datamod.h"
#include "core/db/clientdataset.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/widgets/formsettings.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/tablewindow.h"
#include "tablewindow/totalcount.h"

QString TTableWindow::SelectList() const { return QStringLiteral("*"); }

QString TTableWindow::FromClause() const { return QStringLiteral(" FROM ") + Settings.TableName; }

void TTableWindow::ExtraConditions(QStringList &) const {}

QString TTableWindow::SqlColumn(const QString &field) const { return ColumnsOf(Settings.FieldList)(field); }

TSearchConditions TTableWindow::SearchConditions() const
{
    TSearchConditions c;
    c.DateField = Settings.DateFilterField;
    for (const auto &m : modules_)
        m->AddConditions(c);
    ExtraConditions(c.Extra);
    return c;
}

QString TTableWindow::BuildQuery()
{
    TQueryInput in;
    in.SelectList = SelectList();
    in.From = FromClause();
    in.Search = SearchConditions();
    in.Sort = Sort;
    in.Sort.SortColumnField = SortColumnIndex >= 0 ? Grid->FieldOf(SortColumnIndex) : QString();
    in.TitleField = Settings.TitleField;
    in.KeyField = Settings.KeyField;
    in.NewestFirst = Settings.NewestFirst;
    in.Column = [this](const QString &field) { return SqlColumn(field); };
    const TBuiltQuery q = BuildTableQuery(in);
    LastWhere = q.Where;
    return q.Text;
}

QString TTableWindow::CountQuery() const { return QStringLiteral("SELECT COUNT(*)") + FromClause() + LastWhere; }

QString TTableWindow::TableWhere(const QString &) const { return LastWhere; }

QString TTableWindow::AllColumnsSelect() const { return QStringLiteral("*"); }

QString TTableWindow::BuildPagedQuery() { return BuildQuery() + Pager.RowsClause(); }

void TTableWindow::DisplayPage()
{
    Pager.TotRecCount = -1;
    ++countTicket_; // an answer to an older count is dropped from now on
    TWaitCursor wait;
    // A load the database refuses still leaves the counter telling what the grid holds.
    struct CounterOnError {
        TTableWindow &w;
        int exceptions = std::uncaught_exceptions();
        ~CounterOnError()
        {
            if (std::uncaught_exceptions() > exceptions)
                w.UpdateRecordCounter();
        }
    } counterOnError{*this};
    ClientDataSet &ds = GridData();

    QString query = FUseOldQuery && !FOldQuery.isEmpty() ? FOldQuery : BuildPagedQuery();
    FOldQuery = query;
    FUseOldQuery = false;
    const QString index = ds.IndexFieldNames();
    try {
        // A server that went away is no fault of the search: it is said, with Retry.
        if (!RunWithServerRetry(CurrentDatabaseLocation, [&] { DM->ExecQuery(query); })) {
            UpdateRecordCounter();
            return;
        }
    } catch (const DbError &) {
        // A search the database refuses (typically the hand-written conditions): the search texts
        // are emptied and the rows shown without them, so that the grid matches the controls.
        ForEachModule([](TTableModule &m) { m.QueryFailed(); });
        query = BuildPagedQuery();
        FOldQuery = query;
        DM->ExecQuery(query); // a second refusal goes to the application's error box
    }
    if (!index.isEmpty())
        ds.SetIndexFieldNames(index);

    SetColumnWidths();
    if (!layoutRead_ && Settings.KeepsStateFiles) {
        layoutLines_ = ReadGridLayout(Settings.LayoutName());
        layoutRead_ = true;
    }
    if (!layoutLines_.isEmpty())
        Grid->ApplyLayout(layoutLines_);
    ApplyBoldTitles();

    DBGrid1->show();
    Pager.RecCount = ds.RecordCount();
    if (!Pager.Paging()) {
        Pager.TotRecCount = Pager.RecCount;
    } else if (const int known = Pager.KnownTotal(); known >= 0) {
        Pager.TotRecCount = known;
    } else {
        StartCount();
    }
    BitBtn2->setEnabled(Pager.CanPgUp());
    BitBtn3->setEnabled(Pager.CanPgDn());

    ForEachModule([](TTableModule &m) { m.PageShown(); });
    if (ds.IsEmpty())
        GridTimerTimer();
    UpdateRecordCounter();
}

void TTableWindow::DisplayPageAgain()
{
    FUseOldQuery = true;
    DisplayPage();
}

void TTableWindow::SetColumnWidths()
{
    Grid->CapColumnWidths(100);
    for (const auto &[column, width] : Settings.FixedColumnWidths)
        Grid->SetColumnWidth(column, width);
}

void TTableWindow::ApplyBoldTitles()
{
    QStringList bold;
    if (Sort.SortFLstActive && !Sort.SortFieldsLst.isEmpty()) {
        SortColumnIndex = -1;
        Sort.MenuSortFieldsLst.clear();
        for (const QString &line : Sort.SortFieldsLst)
            bold << SortLineField(line);
    } else if (Sort.MenuSortFieldsLst.isEmpty()) {
        if (SortColumnIndex >= 0)
            bold << Grid->FieldOf(SortColumnIndex);
    } else {
        for (const TSortEntry &e : Sort.MenuSortFieldsLst)
            bold << e.Field;
    }
    Grid->SetBoldFields(bold);
}

void TTableWindow::StartCount()
{
    if (totalCount_)
        totalCount_->Start(countTicket_, CountQuery());
}

void TTableWindow::OnCounted(int ticket, qint64 total)
{
    if (closed_ || ticket != countTicket_)
        return;
    Pager.TotRecCount = int(total);
    UpdateRecordCounter();
}

void TTableWindow::UpdateRecordCounter()
{
    ClientDataSet &ds = GridData();
    Pager.RecCount = ds.Active() ? ds.RecordCount() : 0;
    if (!Pager.Paging())
        Pager.TotRecCount = Pager.RecCount;
    RecNoLabel->setText(Pager.CounterText(ds.Active() ? ds.RecNo() : 0));
    if (Pager.Paging())
        GotoPageEd->setText(QString::number(Pager.PageNumber()));
}

void TTableWindow::BitBtn2Click()
{
    if (!Pager.CanPgUp())
        return;
    Pager.PgUp();
    DisplayPage();
}

void TTableWindow::BitBtn3Click()
{
    Pager.PgDn();
    DisplayPage();
}

void TTableWindow::GotoPgBtnClick()
{
    if (Pager.GoToPage(GotoPageEd->text()))
        DisplayPage();
}
