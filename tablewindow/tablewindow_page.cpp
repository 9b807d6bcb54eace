// The table window's query and page: building the query from the modules' search values and the
// sort state, running it into the grid, the paging buttons, the record counter and its count.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QEventLoop>
#include <exception>

#include "core/datamodule/datamod.h"
#include "core/db/clientdataset.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/db/rowfeed.h"
#include "core/values/messages.h"
#include "core/widgets/formsettings.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/rowloader.h"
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
    LastOrderBy = q.OrderBy;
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
    QString query = FUseOldQuery && !FOldQuery.isEmpty() ? FOldQuery : BuildPagedQuery();
    FOldQuery = query;
    FUseOldQuery = false;
    // The whole result comes on the worker; inside a transaction of the grid's connection only
    // that connection sees the rows, so they are read there.
    if (!Pager.Paging() && rowLoader_ && !DM->SQLConnection1.Scope()) {
        StartLoad(query, false);
        return;
    }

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
    ShowGridColumns();
    PageComplete();
}

void TTableWindow::ShowGridColumns()
{
    SetColumnWidths();
    if (!layoutRead_ && Settings.KeepsStateFiles) {
        layoutLines_ = ReadGridLayout(Settings.LayoutName());
        layoutRead_ = true;
    }
    if (!layoutLines_.isEmpty())
        Grid->ApplyLayout(layoutLines_);
    ApplyBoldTitles();
    DBGrid1->show();
}

void TTableWindow::PageComplete()
{
    ClientDataSet &ds = GridData();
    Pager.RecCount = ds.Active() ? ds.RecordCount() : 0;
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
    if (!ds.Active() || ds.IsEmpty())
        GridTimerTimer();
    UpdateRecordCounter();
}

void TTableWindow::StartLoad(const QString &query, bool retried)
{
    const int ticket = ++loadTicket_;
    loading_ = true;
    loadRetried_ = retried;
    loadQuery_ = query;
    pendingLocate_.clear();
    ClientDataSet &ds = GridData();
    loadIndex_ = ds.IndexFieldNames();
    // The rows of the last query go at once: nothing may act on rows the new query does not give.
    ds.SetIndexName(QString());
    ds.Close();
    ds.SetConnection(&DM->SQLConnection1);
    ShowLoading();
    UpdateRecordCounter();
    rowLoader_->Start(ticket, query);
}

void TTableWindow::OnRowsArrived(int ticket, const std::shared_ptr<RowBatch> &batch, bool first)
{
    if (closed_ || !loading_ || ticket != loadTicket_)
        return;
    ClientDataSet &ds = GridData();
    const int before = first ? 0 : ds.RecordCount();
    const bool last = batch->Last;
    if (first) {
        ds.BeginFeed(loadQuery_, *batch);
        if (!loadIndex_.isEmpty())
            ds.SetIndexFieldNames(loadIndex_);
        ShowGridColumns();
        // Once the columns are there, the rest of the first load (the title column's mark).
        if (firstLoadPending_)
            FinishFirstLoad();
        if (closed_ || ticket != loadTicket_)
            return;
    } else if (ds.Feeding()) {
        ds.Feed(*batch);
    } else {
        // Something opened the grid's dataset on its own meanwhile: its rows stand.
        rowLoader_->Stop();
        EndLoad();
        UpdateRecordCounter();
        return;
    }
    FindPendingRow(before);
    if (last) {
        EndLoad();
        PageComplete();
        // The first row's panes wait for the first screen only while more rows are coming.
        if (!panesRefreshedOnce_ && GridTimer->isActive())
            GridTimerTimer();
        return;
    }
    ShowLoading();
    UpdateRecordCounter();
}

void TTableWindow::OnLoadFailed(int ticket, const TDbFailure &failure)
{
    if (closed_ || !loading_ || ticket != loadTicket_)
        return;
    if (failure.ConnectionFault || failure.Unopened) {
        // A server that went away is no fault of the search: it is said, with Retry.
        LogDbError(DbError(failure.Message), QStringLiteral("Reading the rows of ") + Settings.TableName);
        const QString location = CurrentDatabaseLocation();
        if (ShowMessage(MsgKind::Error, failure.Unopened ? UnopenedText(location) : UnreachableText(location),
                        MbRetry | MbCancel) == MbRetry && !closed_) {
            StartLoad(loadQuery_, loadRetried_);
            return;
        }
    } else if (!loadRetried_) {
        // As above: a refused search is run again without the search texts.
        ForEachModule([](TTableModule &m) { m.QueryFailed(); });
        const QString query = BuildPagedQuery();
        FOldQuery = query;
        StartLoad(query, true);
        return;
    } else {
        ShowError(failure.Message);
    }
    if (closed_ || ticket != loadTicket_)
        return;
    GridData().Close();
    EndLoad();
    UpdateRecordCounter();
    // The first load's columns never came: the rest of it runs on the empty grid, as after a
    // refused query without the worker.
    if (firstLoadPending_)
        FinishFirstLoad();
}

void TTableWindow::EndLoad()
{
    ++loadTicket_;
    loading_ = false;
    pendingLocate_.clear();
    GridData().EndFeed();
    LoadingLabel->hide();
    emit LoadEnded();
}

void TTableWindow::ShowLoading()
{
    const int rows = GridData().Active() ? GridData().RecordCount() : 0;
    LoadingLabel->setText(rows == 0 ? QStringLiteral("Reading rows...")
                                    : QStringLiteral("Rows are still arriving: %L1 so far").arg(rows));
    LoadingLabel->show();
}

void TTableWindow::FindPendingRow(int from)
{
    ClientDataSet &ds = GridData();
    const int column = ds.FieldIndex(pendingField_);
    if (pendingLocate_.isEmpty() || column < 0 || !ds.Active())
        return;
    for (int row = from; row < ds.RecordCount(); ++row) {
        if (ds.TextAt(row, column) != pendingLocate_)
            continue;
        // The user who has moved to another row meanwhile stays there.
        if (ds.RecNo() <= 1 && ds.GetState() == ClientDataSet::State::Browse)
            ds.SetRecNo(row + 1);
        pendingLocate_.clear();
        return;
    }
}

bool TTableWindow::WaitForAllRows()
{
    if (loading_) {
        QEventLoop loop;
        connect(this, &TTableWindow::LoadEnded, &loop, &QEventLoop::quit);
        const QString status = StatusText();
        SetStatus(QStringLiteral("Waiting for the last rows..."));
        setEnabled(false);
        loop.exec();
        setEnabled(true);
        SetStatus(status);
    }
    return !closed_ && !loading_ && GridData().Active();
}

bool TTableWindow::PageToKey(const QString &key, const QString &field)
{
    if (LocateKey(key, field))
        return true;
    const QString column = SqlColumn(field.isEmpty() ? Settings.KeyField : field);
    if (!Pager.Paging() || key.isEmpty() || column.isEmpty() || LastOrderBy.isEmpty())
        return false;
    // The row's place in the order the pages are cut from; the first one where several rows hold
    // the key (the copies of one record).
    const QString place = QStringLiteral("SELECT MIN(RN) FROM (SELECT ") + column +
                          QStringLiteral(" AS K, ROW_NUMBER() OVER (") + LastOrderBy.trimmed() +
                          QStringLiteral(") AS RN") + FromClause() + LastWhere + QStringLiteral(") WHERE K = ?");
    QVariant row;
    try {
        row = DM->SQLConnection1.QueryValue(place, {key});
    } catch (const DbError &e) {
        LogDbError(e, QStringLiteral("Finding the page of a row of ") + Settings.TableName);
        return false;
    }
    if (!row.isValid() || row.isNull() || row.toInt() < 1)
        return false;
    const int page = (row.toInt() - 1) / Pager.PageSize;
    Pager.First = page * Pager.PageSize + 1;
    Pager.Last = Pager.First + Pager.PageSize - 1;
    DisplayPage();
    return LocateKey(key, field);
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
