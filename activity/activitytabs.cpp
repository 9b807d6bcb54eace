/*
 * Fills four grids with what one borrower has borrowed, paid and reserved, each grid a model over
 * a dataset that lives in the shared data module. A host's row move enters through RowChanged and
 * a tab click through PageControl1Change; both reach LoadTab, which picks the loader. A loader
 * asks the host for the key, runs its query, sets the column widths and writes the row count into
 * the caption. Balances are negative while money is owed; the labels drop the sign and leave it to
 * the caption.
 */
#include "activity/activitytabs.h"

#include <QGridLayout>

#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "activity/amountdelegate.h"
#include "core/datamodule/datamod.h"
#include "core/db/datasetmodel.h"
#include "core/values/money.h"
#include "core/values/names.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/steadyheader.h"

namespace {

QTableView *MakeGrid(const QString &name, DataSetTableModel *model, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    UseSteadyHeaders(grid);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->hide();
    // setModel gives the view a new selection model, so the binding has to come after it; bound
    // earlier, the model would hold one the grid no longer uses.
    model->BindSelection(grid->selectionModel());
    return grid;
}

} // namespace

// The result comes from DM->ReCalcFines, which works over the overdue loans just loaded into ds.
// ds may still be open from an earlier call, so its index is dropped and it is closed before it
// gets the connection and the new borrower's query. With fines off, future fines off or an empty
// key the result is 0 and ds is left untouched, still holding whatever it held.
double ComputeFutureFines(const QString &borIdno, ClientDataSet &ds)
{
    if (!DM->UseFines || !UseFutureFines || borIdno.isEmpty())
        return 0;
    ds.SetIndexName(QString());
    ds.Close();
    ds.SetConnection(&DM->SQLConnection1);
    ds.Open(DM->GetPatronOverdueLoans(borIdno));
    return DM->ReCalcFines(borIdno, &ds, QString(), QString());
}

TBorrowerActivityTabs::TBorrowerActivityTabs(QWidget *parent) : QTabWidget(parent)
{
    setObjectName("PageControl1");
    fineDelegate_ = new TAmountDelegate(TAmountDelegate::RedWhen::NonZero, this);
    amountDelegate_ = new TAmountDelegate(TAmountDelegate::RedWhen::Negative, this);

    // The position in this array is the Tab value, so both must keep the same order: tab 0 gets
    // TabSheet1 and DBGrid2, tab 3 gets TabSheet4 and DBGrid5.
    QTableView **grids[4] = {&DBGrid2, &DBGrid3, &DBGrid4, &DBGrid5};
    for (int tab = 0; tab < 4; ++tab) {
        models_[tab] = new DataSetTableModel(&DataSetOf(tab), this);
        auto *page = new QWidget(this);
        page->setObjectName(QStringLiteral("TabSheet%1").arg(tab + 1));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(2, 2, 2, 2);
        *grids[tab] = MakeGrid(QStringLiteral("DBGrid%1").arg(tab + 2), models_[tab], page);
        layout->addWidget(*grids[tab]);
        if (tab == FinesTab) {
            auto *panel = new QWidget(page);
            auto *row = new QHBoxLayout(panel);
            row->setContentsMargins(4, 0, 4, 0);
            Label43 = new QLabel("Past Due Fines :", panel);
            Label43->setObjectName("Label43");
            PastDue1Label = new QLabel(panel);
            PastDue1Label->setObjectName("PastDue1Label");
            row->addWidget(Label43);
            row->addWidget(PastDue1Label);
            row->addStretch();
            layout->addWidget(panel);
        }
        addTab(page, BaseCaption(tab));
    }
    // Connected only after the loop, because adding the first page makes it current and emits
    // currentChanged; the loader would then run on half-built tabs.
    connect(this, &QTabWidget::currentChanged, this, &TBorrowerActivityTabs::PageControl1Change);
    // The host's labels are still null at this point, so this call settles only the fines tab; a
    // host that hands over labels has to call it again.
    ApplyFineOptions();
}

TBorrowerActivityTabs::~TBorrowerActivityTabs() = default;

QString TBorrowerActivityTabs::BaseCaption(int tab)
{
    switch (tab) {
    case ActiveLoansTab: return QStringLiteral("Active Loans");
    case LoanHistoryTab: return QStringLiteral("Loan History");
    case FinesTab: return QStringLiteral("Fines / Payments");
    case ReservationsTab: return QStringLiteral("Reservations");
    default: return {};
    }
}

ClientDataSet &TBorrowerActivityTabs::DataSetOf(int tab) const
{
    switch (tab) {
    case ActiveLoansTab: return DM->ClientDataSet4;
    case LoanHistoryTab: return DM->ClientDataSet5;
    case FinesTab: return DM->ClientDataSet6;
    default: return DM->ClientDataSet7;
    }
}

QTableView *TBorrowerActivityTabs::GridOf(int tab) const
{
    QTableView *const grids[4] = {DBGrid2, DBGrid3, DBGrid4, DBGrid5};
    return tab >= 0 && tab < 4 ? grids[tab] : nullptr;
}

void TBorrowerActivityTabs::ApplyFineOptions()
{
    setTabVisible(FinesTab, DM->UseFines);
    for (QLabel *l : {Label40, NewFineLabel}) {
        if (l)
            l->setVisible(UseFutureFines);
    }
}

// Rebuilds the caption from BaseCaption instead of adding to the current text, so repeated calls
// do not pile up counts.
void TBorrowerActivityTabs::SetTabCount(int count, int tab)
{
    setTabText(tab, BaseCaption(tab) + "(" + QString::number(count) + ")");
}

bool TBorrowerActivityTabs::KeyOrClose(int tab, QString &key)
{
    // An unset std::function throws when called, so a host that gave no CurrentKey is treated as
    // having no borrower.
    key = CurrentKey ? CurrentKey() : QString();
    if (!key.isEmpty())
        return true;
    DataSetOf(tab).Close();
    SetTabCount(0, tab);
    return false;
}

void TBorrowerActivityTabs::SetWidths(QTableView *grid, int first, int between, int last)
{
    const int n = grid->model()->columnCount();
    // With widths 300, 80, 200 and four columns the grid asks for 300, 80, 80, 200; a single
    // column takes the first width. The count comes from the model, so the query has to run before
    // this.
    for (int c = 0; c < n; ++c)
        SetColumnWidthAtLeast(grid, c, c == 0 ? first : c == n - 1 ? last : between);
}

void TBorrowerActivityTabs::ShowActiveLoans()
{
    QString key;
    if (!KeyOrClose(ActiveLoansTab, key))
        return;
    ClientDataSet &ds = DM->ClientDataSet4;
    DM->ExecQuery4(DM->GetLoanQuery(key));
    SetWidths(DBGrid2, 300, 80, 200);
    // Runs after the query because the column is looked up by name in the loaded dataset. With
    // fines off the empty name matches nothing, which leaves the grid without the red delegate.
    SetAmountColumn(DBGrid2, fineDelegate_, DM->UseFines ? QStringLiteral("FINE") : QString());
    if (DM->UseFines && UseFutureFines) {
        // ReCalcFines works on the very dataset this grid shows, so painting is held off until it
        // is done and must be switched on again afterwards. The total it returns is not needed
        // here.
        DBGrid2->setUpdatesEnabled(false);
        DM->ReCalcFines(key, &ds, QString(), QString());
        DBGrid2->setUpdatesEnabled(true);
    }
    SetTabCount(ds.RecordCount(), ActiveLoansTab);
}

void TBorrowerActivityTabs::ShowLoanHistory()
{
    QString key;
    if (!KeyOrClose(LoanHistoryTab, key))
        return;
    DM->ExecQuery5(DM->GetLoanHistoryQuery(key));
    SetWidths(DBGrid3, 300, 120, 200);
    SetTabCount(DM->ClientDataSet5.RecordCount(), LoanHistoryTab);
}

void TBorrowerActivityTabs::ShowFinesAndPayments()
{
    if (!DM->UseFines)
        return;
    QString key;
    if (!KeyOrClose(FinesTab, key)) {
        // Without a borrower the captions go back to the owed wording; otherwise an earlier
        // borrower's overpaid caption would stay beside an empty amount.
        for (QLabel *l : {Label39, Label43}) {
            if (l)
                l->setText(DueCaption);
        }
        for (QLabel *l : {PastDueLabel, NewFineLabel, PastDue1Label}) {
            if (l)
                l->clear();
        }
        return;
    }
    DM->ExecQuery6(DM->GetFineQuery(key));
    SetWidths(DBGrid4, 120, 120, 120);
    SetAmountColumn(DBGrid4, amountDelegate_, DM->GetFldName(names::Fines, names::Amount));
    SetTabCount(DM->ClientDataSet6.RecordCount(), FinesTab);

    const double past = DM->GetFineTotal(key);
    const double future = FutureFinesTotal(key);
    // A balance of -12.5 is owed: it gets DueCaption and its amount is formatted from 12.5. A
    // balance of 4 gets OverpaidCaption, and zero keeps the owed wording.
    const QString caption = past > 0 ? OverpaidCaption : DueCaption;
    const QString pastText = CurrencyText(std::fabs(past));
    if (NewFineLabel)
        NewFineLabel->setText(CurrencyText(std::fabs(future)));
    if (PastDueLabel)
        PastDueLabel->setText(pastText);
    if (Label39)
        Label39->setText(caption);
    // These two labels are built with the fines tab in the constructor, so they need no null test
    // as the host's do.
    Label43->setText(caption);
    PastDue1Label->setText(pastText);
}

double TBorrowerActivityTabs::FutureFinesTotal(const QString &key) { return ComputeFutureFines(key, overdueLoans_); }

void TBorrowerActivityTabs::ShowReservations()
{
    QString key;
    if (!KeyOrClose(ReservationsTab, key))
        return;
    DM->ExecQuery7(DM->GetReservationQuery(key));
    SetWidths(DBGrid5, 300, 120, 200);
    SetTabCount(DM->ClientDataSet7.RecordCount(), ReservationsTab);
}

void TBorrowerActivityTabs::LoadTab(int tab)
{
    switch (tab) {
    case ActiveLoansTab: ShowActiveLoans(); break;
    case LoanHistoryTab: ShowLoanHistory(); break;
    case FinesTab: ShowFinesAndPayments(); break;
    case ReservationsTab: ShowReservations(); break;
    default: break;
    }
}

void TBorrowerActivityTabs::PutBackBaseCaptions()
{
    for (int tab = 0; tab < 4; ++tab)
        setTabText(tab, BaseCaption(tab));
}

void TBorrowerActivityTabs::RowChanged(bool hostHasRows)
{
    if (!hostHasRows) {
        for (int tab = 0; tab < 4; ++tab) {
            DataSetOf(tab).Close();
            SetTabCount(0, tab);
        }
        return;
    }
    if (DM->PageSize > 0) {
        // The captions are reset first, since the loader then writes its count into the open tab's
        // caption; in the other order that count would be wiped.
        PutBackBaseCaptions();
        LoadTab(currentIndex());
    } else {
        for (int tab = 0; tab < 4; ++tab)
            LoadTab(tab);
    }
}

void TBorrowerActivityTabs::PageControl1Change(int index)
{
    // Without paging RowChanged has already loaded the tabs, so a switch has nothing to fetch. The
    // index is -1 when no page is current.
    if (DM->PageSize <= 0 || index < 0)
        return;
    PutBackBaseCaptions();
    LoadTab(index);
}

void TBorrowerActivityTabs::CloseDataSets()
{
    for (int tab = 0; tab < 4; ++tab)
        DataSetOf(tab).Close();
    // FutureFinesTotal leaves this private list open after use, so it is closed along with the
    // shared datasets.
    overdueLoans_.Close();
}

TFinesPanel CreateFinesPanel(QWidget *parent)
{
    TFinesPanel p;
    p.Panel = new QWidget(parent);
    p.Panel->setObjectName(QStringLiteral("PayPanel"));
    auto *grid = new QGridLayout(p.Panel);
    grid->setContentsMargins(0, 4, 0, 4);
    // Each label is a child of the panel, so the pointers in the returned struct stay valid only
    // as long as the panel lives.
    const auto label = [&p](const char *name, const QString &text) {
        auto *l = new QLabel(text, p.Panel);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    p.Label39 = label("Label39", QStringLiteral("Overdue Fines :"));
    p.PastDueLabel = label("PastDueLabel", QString());
    p.Label40 = label("Label40", QStringLiteral("Future Fines :"));
    p.NewFineLabel = label("NewFineLabel", QString());
    grid->addWidget(p.Label39, 0, 0);
    grid->addWidget(p.PastDueLabel, 0, 1);
    grid->addWidget(p.Label40, 1, 0);
    grid->addWidget(p.NewFineLabel, 1, 1);
    // The empty third column takes the spare width, which keeps captions and amounts together on
    // the left.
    grid->setColumnStretch(2, 1);
    return p;
}
