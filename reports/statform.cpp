/*
 * Runs statistics queries kept in an ini file and shows their results in a grid, with printing and
 * a chart. Choosing an entry fills the title and SQL boxes; Display sends the SQL through
 * ShowResult into DM->TmpClientDataSet, which the grid reads through model_ and titles_. Printing
 * and charting work on that same shared dataset, so each puts the grid's view back in order before
 * it reports an error. Both buttons stay disabled until a query has succeeded.
 */
#include "reports/statform.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "core/datamodule/datamod.h"
#include "core/db/datasetmodel.h"
#include "core/files/folders.h"
#include "core/files/inifile.h"
#include "core/values/names.h"
#include "core/datamodule/statistics.h"
#include "core/widgets/application.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/designercall.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/sortedtitlemodel.h"
#include "reports/chartform.h"
#include "reports/formparts.h"

namespace {

constexpr int kFirstColumnWidth = 300;
constexpr int kColumnWidth = 200;
// The chart's points: the ten largest groups, their names cut to this length.
constexpr int kChartNameLength = 30;

// The runner lives inside the function, so it is created on first use. It starts empty, and
// BitBtn3Click then opens the real chart window.
TStatForm::ChartRunner &Runner()
{
    static TStatForm::ChartRunner runner;
    return runner;
}

} // namespace

// Sets a function that gets the filled chart form in place of chart.exec(). The previous one is
// returned so that the caller can put it back.
TStatForm::ChartRunner TStatForm::SetChartRunner(ChartRunner runner) { return std::exchange(Runner(), std::move(runner)); }

TStatForm::TStatForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StatForm"));
    setWindowTitle(QStringLiteral("Statistics"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(300);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    BitBtn2 = NamedButton(QStringLiteral("BitBtn2"), QStringLiteral("Display"));
    BitBtn10 = NamedButton(QStringLiteral("BitBtn10"), QStringLiteral("Print"));
    BitBtn3 = NamedButton(QStringLiteral("BitBtn3"), QStringLiteral("Chart"));
    BitBtn6a = NamedButton(QStringLiteral("BitBtn6a"), QStringLiteral("View Assistant"));
    BitBtn6a->setToolTip(QStringLiteral("Create SQL Query"));
    CloseBtn = NamedButton(QStringLiteral("CloseBtn"), QStringLiteral("Close"));
    BitBtn10->setEnabled(false);
    BitBtn3->setEnabled(false);

    DBGrid1 = new QTableView;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    model_ = new DataSetTableModel(&DM->TmpClientDataSet, this);
    titles_ = new SortedTitleModel(this);
    titles_->setSourceModel(model_);
    DBGrid1->setModel(titles_);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Statistics (select from the list and click Display):")));
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(ComboBox1);
    listRow->addStretch();
    left->addLayout(listRow);
    left->addWidget(Edit1);
    left->addWidget(Memo1, 1);
    LayOutQueryWindow(this, left, {BitBtn2, BitBtn10, BitBtn3, BitBtn6a, CloseBtn}, DBGrid1);
    resize(900, 640);

    // activated is sent when the user picks an entry, even the same one again, but not for
    // setCurrentIndex; that is why FormShow calls ComboBox1Click itself.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn6a, &QPushButton::clicked, this, [this] { BitBtn6aClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { DBGrid1TitleClick(column); });
    FormCreate();
}

// Defined here, where inifile.h makes TIniFile a complete type, as deleting the object in StatIni
// requires.
TStatForm::~TStatForm() = default;

void TStatForm::FormCreate() { StatIni = std::make_unique<TIniFile>(DbDir + QLatin1String(names::StatIni)); }

void TStatForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs for the first show only, so showing the window again keeps the user's text and
    // result.
    if (!event->spontaneous() && !shown_) {
        shown_ = true;
        FormShow();
    }
}

void TStatForm::FormShow()
{
    LoadFormPlacement(DbDir + QStringLiteral("stat.wnd"), this);
    SetFormFont(this, DM->FontLarge);
    DM->CloseAllDbs();
    ComboBox1->clear();
    ComboBox1->addItems(StatIni->ReadSections());
    if (ComboBox1->count() > 0) {
        ComboBox1->setCurrentIndex(0);
        ComboBox1Click();
    }
}

// Each section of the ini file is one statistic with the keys "name" and "sql". Choosing it
// overwrites both boxes but runs nothing.
void TStatForm::ComboBox1Click()
{
    const QString section = ComboBox1->currentText();
    if (section.isEmpty())
        return;
    Edit1->setText(StatIni->ReadString(section, QStringLiteral("name")));
    Memo1->setPlainText(StatIni->ReadString(section, QStringLiteral("sql")));
}

void TStatForm::ShowResult(const QString &sql)
{
    ClientDataSet &tmp = DM->TmpClientDataSet;
    DM->ExecQueryTmp(sql);
    // Set only after the query has succeeded, so a failed one leaves the previous text here.
    shownSql_ = sql;
    if (tmp.FieldCount() > 0) {
        // The result is ordered by its last column, which BitBtn3Click also names as the value
        // axis: for CITY and TOTAL the index is on TOTAL. The count is tested first because
        // without fields there is no last one.
        const QString last = tmp.Fields(tmp.FieldCount() - 1).FieldName();
        tmp.AddIndex(QStringLiteral("IDX0"), last, last);
        tmp.SetIndexName(QStringLiteral("IDX0"));
    }
    tmp.First();
    SetColumnWidths();
}

void TStatForm::SetColumnWidths()
{
    const int columns = titles_->columnCount();
    for (int c = 0; c < columns; ++c)
        DBGrid1->setColumnWidth(c, c == 0 ? kFirstColumnWidth : kColumnWidth);
}

void TStatForm::BitBtn2Click()
{
    // A new result comes in the order set by ShowResult, so the title sort of the old one is
    // forgotten first.
    titles_->SetSortedField(QString());
    // The text runs as the user wrote it; the dataset layer reads in a read-only transaction and
    // refuses anything but a query, so a statistic can never change the database.
    try {
        ShowResult(Memo1->toPlainText());
    } catch (...) {
        // The result is gone with the failed query: nothing is left to print or chart.
        BitBtn10->setEnabled(false);
        BitBtn3->setEnabled(false);
        HandleException(std::current_exception());
        return;
    }
    BitBtn10->setEnabled(true);
    BitBtn3->setEnabled(true);
}

void TStatForm::DBGrid1TitleClick(int column) { titles_->SortByColumn(DM->TmpClientDataSet, column); }

void TStatForm::BitBtn10Click()
{
    // Noted before the designer opens, by field name and not by column number, so the column can
    // be looked up again in the refilled dataset.
    const QString sorted = titles_->SortedField();
    std::exception_ptr error;
    try {
        TDesignerCall call;
        call.NoTemplate = true;
        call.Query = Memo1->toPlainText();
        call.KeepQuery = true;
        call.Sort = TDesignerSort::None;
        call.Modes.SelectAllFields = true;
        OpenDesigner(DM->TmpClientDataSet, call);
    } catch (...) {
        error = std::current_exception();
    }
    // The designer fills the same dataset with its own queries (a quick preview keeps a few rows)
    // and leaves it unsorted: the result comes back whole, in the order the grid showed.
    try {
        // Runs shownSql_ and not Memo1, because the text may have been edited since Display. If
        // both the designer and this step fail, the first error is the one shown.
        ShowResult(shownSql_);
        ClientDataSet &tmp = DM->TmpClientDataSet;
        if (!sorted.isEmpty() && titles_->SortByColumn(tmp, tmp.FieldIndex(sorted)))
            tmp.First();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (error)
        HandleException(error);
}

void TStatForm::BitBtn3Click()
{
    ClientDataSet &tmp = DM->TmpClientDataSet;
    if (!tmp.Active() || tmp.FieldCount() == 0)
        return;
    // With the controls off, the grid does not follow the cursor while the rows are read.
    // Exceptions are held in error so that EnableControls below is reached in that case too.
    tmp.DisableControls();
    tmp.First();
    std::exception_ptr error;
    try {
        TChartForm chart(this);
        // Labels and values are added in pairs, so the same position in NameLst and ValueLst
        // belongs to one point.
        for (const TPieSlice &point : StatisticPieSlices(tmp, kChartNameLength, true)) {
            chart.NameLst << point.Label;
            chart.ValueLst << point.Text;
        }
        chart.Title = Edit1->text();
        chart.XAxisLabel = tmp.Fields(0).FieldName();
        chart.YAxisLabel = tmp.Fields(tmp.FieldCount() - 1).FieldName();
        if (Runner())
            Runner()(chart);
        else
            chart.exec();
    } catch (...) {
        error = std::current_exception();
    }
    tmp.First();
    tmp.EnableControls();
    SetColumnWidths();
    if (error)
        HandleException(error);
}

// On OK the assistant's text replaces the whole SQL box under the key that TSQLForm::accept fills;
// the user still has to click Display to run it. Cancel changes nothing.
void TStatForm::BitBtn6aClick()
{
    TChildResult result;
    if (ExecChildWindow(ChildWindow::TSQLForm, this, {}, &result) == QDialog::Accepted)
        Memo1->setPlainText(result.Values.value(QStringLiteral("SQLExprMemo")).toString());
}

void TStatForm::FormClose() { SaveFormPlacement(DbDir + QStringLiteral("stat.wnd"), this); }

// Accepting, rejecting and closing a dialog all pass through done, so the placement is saved here,
// before the window is hidden. The flag keeps it to one save per window.
void TStatForm::done(int result)
{
    if (!placementSaved_) {
        placementSaved_ = true;
        FormClose();
    }
    QDialog::done(result);
}
