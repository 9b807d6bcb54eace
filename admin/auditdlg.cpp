/*
 * Audits the stock by marking copies in ITEMS as their barcodes come in and then querying for
 * those left unmarked. The first showing starts a timer that leads to StartAudit, which clears the
 * AUDIT marks and lists the loaned copies. Barcodes typed, scanned or read from a file all pass
 * through BarcodeStr and Timer1Timer, which sets the mark and extends the Scanned list. Process
 * fills the Missing list from the marks, and only then can Mark Missing write those rows back.
 * Filling a list and marking missing copies disable the window while events are let through.
 */
#include "admin/auditdlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/datamodule/rulelists.h"
#include "core/files/textfile.h"
#include "core/db/transaction.h"
#include "core/widgets/filedialogs.h"
#include "core/widgets/formsettings.h"
#include "print/reportsystem.h"
#include "print/reporttable.h"

namespace {

// Rows appended to a list between two passes of the event loop.
constexpr int kBatchRows = 500;

// The model is set before the column width because the header has no sections to size until a
// model supplies columns. The ID column gets 90 pixels and the last column takes the rest.
QTableView *MakeList(QWidget *owner, TAuditListModel *model, const char *name)
{
    auto *view = new QTableView(owner);
    view->setObjectName(QLatin1String(name));
    view->setModel(model);
    view->setShowGrid(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setColumnWidth(0, 90);
    return view;
}

// A column of a table under its current name, quoted; NULL when the table lacks it, so that a
// renamed-away column shows empty instead of failing every statement.
QString ColumnOrNull(const QString &table, const QString &field, const QString &alias)
{
    // The result can stand in a SELECT list or in a condition. NULL='Y' is not true in SQL, so
    // without a loaned column the Loaned list is simply empty.
    const QString quoted = QuotedTableColumn(DM->SQLConnection1, table, field);
    return quoted.isEmpty() ? QStringLiteral("NULL") : alias + QLatin1Char('.') + quoted;
}

} // namespace

// ---- the lists -------------------------------------------------------------------------------

QVariant TAuditListModel::data(const QModelIndex &index, int role) const
{
    // The row test also covers an index that was kept from before Clear.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.size())
        return {};
    const TAuditRow &r = rows_.at(index.row());
    return index.column() == 0 ? QVariant(QString::number(r.Id)) : QVariant(r.Title);
}

QVariant TAuditListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return section == 0 ? QStringLiteral("ID") : QStringLiteral("Item");
}

// The last row given to beginInsertRows is inclusive: with 500 rows present and 200 added, rows
// 500 to 699 are announced. An empty batch would put the last row before the first, so it is
// turned away.
void TAuditListModel::Append(const QList<TAuditRow> &rows)
{
    if (rows.isEmpty())
        return;
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + rows.size() - 1));
    rows_.append(rows);
    endInsertRows();
}

void TAuditListModel::Clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// Walks the list from the start, once for each copy a barcode finds, so its cost grows with the
// number of rows scanned.
bool TAuditListModel::HasId(qint64 id) const
{
    for (const TAuditRow &r : rows_)
        if (r.Id == id)
            return true;
    return false;
}

// ---- the window ------------------------------------------------------------------------------

TAuditDlg::TAuditDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AuditDlg"));
    setWindowTitle(QStringLiteral("Inventory Audit"));
    setWindowState(Qt::WindowMaximized);
    resize(1000, 720);
    // The font first, so that the layout is measured in it.
    SetFormFont(this, DM->FontLarge);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SaveBtn = new QPushButton(QStringLiteral("Save Scanned-in Barcodes to File"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setToolTip(QStringLiteral("You can later Load the saved barcodes and continue scanning"));
    LoadBtn = new QPushButton(QStringLiteral("Load Scanned Barcodes from File(s)"), this);
    LoadBtn->setObjectName(QStringLiteral("LoadBtn"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("Please, follow these steps:\n"
                                       "1. Scan in all items or load them from files.\n"
                                       "2. Click on Process.\n"
                                       "3. View, print and mark the missing items."));
    Memo1->setFixedHeight(100);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));

    ProcessBtn = new QPushButton(QStringLiteral("Process"), this);
    ProcessBtn->setObjectName(QStringLiteral("ProcessBtn"));
    ClearBtn = new QPushButton(QStringLiteral("Clear"), this);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    PrintBtn = new QPushButton(QStringLiteral("Print"), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    MarkMissingBtn = new QPushButton(QStringLiteral("Mark Missing"), this);
    MarkMissingBtn->setObjectName(QStringLiteral("MarkMissingBtn"));
    // Stays off until Process has filled the Missing list, because the button writes exactly those
    // rows.
    MarkMissingBtn->setEnabled(false);

    Scanned = new TAuditListModel(this);
    Missing = new TAuditListModel(this);
    Loaned = new TAuditListModel(this);
    ListView1 = MakeList(this, Scanned, "ListView1");
    ListView2 = MakeList(this, Missing, "ListView2");
    ListView3 = MakeList(this, Loaned, "ListView3");

    Timer1 = new QTimer(this);
    // A code counts as complete once 2000 ms pass without a key press. Being single shot, the
    // timer stays quiet after that until the next key.
    Timer1->setSingleShot(true);
    Timer1->setInterval(2000);
    Timer3 = new QTimer(this);
    Timer3->setSingleShot(true);
    Timer3->setInterval(500);
    // The lambda supplies the argument, as connect cannot use a default argument through a member
    // pointer.
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(true); });
    connect(Timer3, &QTimer::timeout, this, &TAuditDlg::StartAudit);
    connect(ClearBtn, &QPushButton::clicked, this, &TAuditDlg::ClearBtnClick);
    connect(ProcessBtn, &QPushButton::clicked, this, &TAuditDlg::ProcessBtnClick);
    connect(MarkMissingBtn, &QPushButton::clicked, this, &TAuditDlg::MarkMissingBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TAuditDlg::SaveBtnClick);
    connect(LoadBtn, &QPushButton::clicked, this, &TAuditDlg::LoadBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &TAuditDlg::PrintBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *scan = new QHBoxLayout();
    scan->addWidget(new QLabel(QStringLiteral("Scan in the Bar Code:"), this));
    Edit1->setMinimumWidth(200);
    scan->addWidget(Edit1);
    scan->addStretch();
    scan->addWidget(SaveBtn);
    scan->addWidget(LoadBtn);
    auto *top = new QVBoxLayout();
    top->addLayout(scan);
    auto *memoLine = new QHBoxLayout();
    memoLine->addWidget(Memo1, 1);
    memoLine->addWidget(CloseBtn, 0, Qt::AlignBottom);
    top->addLayout(memoLine);

    // Scanned and loaned lists a third of the height each way around the missing list.
    auto *lists = new QVBoxLayout();
    lists->addWidget(new QLabel(QStringLiteral("Scanned-in Items:"), this));
    lists->addWidget(ListView1, 1);
    lists->addWidget(new QLabel(QStringLiteral("Missing Items:"), this));
    lists->addWidget(ListView2, 1);
    lists->addWidget(new QLabel(QStringLiteral("Loaned Items:"), this));
    lists->addWidget(ListView3, 1);
    auto *right = new QVBoxLayout();
    for (QPushButton *b : {ProcessBtn, ClearBtn, PrintBtn, MarkMissingBtn})
        right->addWidget(b);
    right->addStretch();
    auto *body = new QHBoxLayout();
    body->addLayout(lists, 1);
    body->addLayout(right);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    // Every key anywhere in the window restarts the scan timer.
    installEventFilter(this);
    // findChildren searches the whole tree but sees only the widgets that exist now, so this step
    // stays after the last one is built. Keys in a widget added later would not restart the timer.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

TAuditDlg::~TAuditDlg() = default;

// Calling start() on a running timer begins the wait again: keys at 0 and 1500 ms lead to one run
// at 3500 ms. The key is only observed here and still goes on through the base class.
bool TAuditDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        Timer1->start();
    return QDialog::eventFilter(watched, event);
}

// The flag keeps a dialog that is hidden and shown again from starting a new audit, which would
// wipe the marks set so far. The audit itself runs from Timer3, so this handler returns first and
// the window can be painted.
void TAuditDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    SetFormFont(this, DM->FontLarge);
    BarcodesFromFile = false;
    DuplicateCnt = 0;
    NotFoundCnt = 0;
    Timer3->start();
}

// Qt keeps override cursors on a stack, so each call with true needs exactly one with false on
// every path out, exceptions included. Disabling the window keeps processEvents from delivering
// clicks and keys that would re-enter the audit while a list is being filled or walked.
void TAuditDlg::SetBusy(bool busy)
{
    setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// CopiesWhere relies on this column order: 0 ID, 1 IDNO, 2 barcode, 3 title. The inner join leaves
// out copies that have no INVENTORY row, and conditions added later can refer to the aliases A and
// B.
QString TAuditDlg::SelectCopies() const
{
    return QStringLiteral("SELECT A.ID, A.IDNO, %1, %2 FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO")
        .arg(ColumnOrNull(QLatin1String(names::Items), DM->ItemBarcodeField, QStringLiteral("A")),
             ColumnOrNull(QLatin1String(names::Inventory), DM->LibTitleField, QStringLiteral("B")));
}

QList<TAuditRow> TAuditDlg::CopiesWhere(const QString &condition, const QVariantList &params)
{
    QList<TAuditRow> rows;
    // The condition becomes part of the SQL text, so values from outside belong in params. Fields
    // are taken as 0, 3, 1, 2 because TAuditRow holds the title before the inventory link and the
    // barcode.
    for (const QVariantList &r : DM->SQLConnection1.QueryRows(SelectCopies() + QStringLiteral(" WHERE ") + condition, params))
        rows.append({r.value(0).toLongLong(), r.value(3).toString(), r.value(1).toLongLong(), r.value(2).toString()});
    return rows;
}

// The query is read in full first and only the appending is split: 1200 rows go in as 500, 500 and
// 200. Events run between batches once 50 ms have passed, which keeps the window painted without
// slowing short lists. Rows are added to what the list already holds, so a caller wanting a fresh
// list clears it first.
void TAuditDlg::FillList(TAuditListModel *list, const QString &condition, const QVariantList &params)
{
    const QList<TAuditRow> rows = CopiesWhere(condition, params);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (qsizetype i = 0; i < rows.size(); i += kBatchRows) {
        list->Append(rows.mid(i, kBatchRows));
        if (sinceEvents.elapsed() >= 50) {
            QApplication::processEvents();
            sinceEvents.restart();
        }
    }
}

// Resets the marks in the database but leaves the list models alone. ClearBtnClick empties them
// before calling this.
void TAuditDlg::StartAudit()
{
    SetBusy(true);
    try {
        BarcodeStr.clear();
        DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET AUDIT=''"));
        const QString loaned = ColumnOrNull(QLatin1String(names::Items), DM->ItemLoanedField, QStringLiteral("A"));
        FillList(Loaned, loaned + QStringLiteral("='Y'"));
    } catch (...) {
        // Without this the window would stay disabled under a wait cursor after a database error;
        // the rethrow leaves the reporting to the caller.
        SetBusy(false);
        throw;
    }
    SetBusy(false);
}

void TAuditDlg::ClearBtnClick()
{
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("Are you sure you want to clear all scanned items?"), MbYes | MbNo)
        != MbYes)
        return;
    Scanned->Clear();
    Missing->Clear();
    Loaned->Clear();
    // The rows to be marked are gone, so marking has to wait for the next Process.
    MarkMissingBtn->setEnabled(false);
    StartAudit();
}

void TAuditDlg::Timer1Timer(bool fromTimer)
{
    // A file load can call this while the timer is still counting down from an earlier key;
    // stopping it drops that pending run.
    Timer1->stop();
    if (fromTimer)
        BarcodeStr = Edit1->text();
    if (BarcodeStr.isEmpty())
        return;
    const QString barcode = ColumnOrNull(QLatin1String(names::Items), DM->ItemBarcodeField, QStringLiteral("A"));
    // The barcode is bound as a value, so quotes in it cannot change the statement. If the table
    // lacks the barcode column, NULL=? matches nothing and the code is reported as not found.
    const QList<TAuditRow> found = CopiesWhere(barcode + QStringLiteral("=?"), {BarcodeStr});
    if (found.isEmpty()) {
        ShowMessage(MsgKind::Warning, QStringLiteral("BARCODE ") + BarcodeStr + QStringLiteral(" not found in ")
                                          + QLatin1String(names::Inventory) + QStringLiteral(" database."));
        if (BarcodesFromFile)
            ++NotFoundCnt;
    }
    if (found.size() > 1)
        ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! You may have a duplicate barcode in ")
                                          + QLatin1String(names::Items) + QStringLiteral(" database."));
    for (TAuditRow row : found) {
        // The test goes by copy ID, not by barcode, and runs for each copy found. During a file
        // load, a code shared by two copies that are both listed already raises DuplicateCnt by 2.
        if (Scanned->HasId(row.Id)) {
            ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! You have already scanned in this barcode.\r"
                                                         "You may have the same barcode printed twice."));
            if (BarcodesFromFile)
                ++DuplicateCnt;
        }
        // Keeps the code as it was entered, which is what SaveBtnClick writes out.
        row.Barcode = BarcodeStr;
        Scanned->Append({row});
    }
    if (!found.isEmpty()) {
        // Every copy found carries the mark, so that none of copies sharing a code shows missing.
        TransactionScope scope(DM->SQLQueryConnection1);
        // MISSING is emptied as well, so that a copy marked in an earlier audit stops counting as
        // missing once it turns up.
        for (const TAuditRow &row : found)
            DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET AUDIT='Y', MISSING='' WHERE ID=?"), {row.Id});
        scope.Commit();
    }
    Edit1->clear();
    BarcodeStr.clear();
}

void TAuditDlg::ProcessBtnClick()
{
    SetBusy(true);
    try {
        Missing->Clear();
        // New copies have no flags yet; they count as neither scanned nor loaned.
        const QString loaned = ColumnOrNull(QLatin1String(names::Items), DM->ItemLoanedField, QStringLiteral("A"));
        // In SQL, NULL<>'Y' is not true, so without COALESCE a copy with unset flags would drop
        // out of the list. Two NULL flags put the copy on it; a 'Y' in either keeps it off.
        FillList(Missing, QStringLiteral("COALESCE(A.AUDIT,'')<>'Y' AND COALESCE(") + loaned + QStringLiteral(",'')<>'Y'"));
    } catch (...) {
        SetBusy(false);
        throw;
    }
    SetBusy(false);
    MarkMissingBtn->setEnabled(true);
    // Loaned copies hold the message back too: with none missing but three on loan, nothing is
    // shown.
    if (Missing->rowCount() == 0 && Loaned->rowCount() == 0)
        ShowMessage(MsgKind::Information, QStringLiteral("All items found."));
}

// Works from the rows the last Process listed and does not query again. One prepared statement
// serves every row, and the commit comes only after the last of them.
void TAuditDlg::MarkMissingBtnClick()
{
    SetBusy(true);
    try {
        TransactionScope scope(DM->SQLQueryConnection1);
        auto mark = DM->SQLQueryConnection1.Prepare(QStringLiteral("UPDATE ITEMS SET MISSING='Y' WHERE ID=?"));
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        for (const TAuditRow &row : Missing->Rows()) {
            mark->Execute({row.Id});
            if (sinceEvents.elapsed() >= 50) {
                QApplication::processEvents();
                sinceEvents.restart();
            }
        }
        scope.Commit();
    } catch (...) {
        SetBusy(false);
        throw;
    }
    SetBusy(false);
    ShowMessage(MsgKind::Information, QStringLiteral("Missing Items have been marked in the database."));
}

void TAuditDlg::SaveBtnClick()
{
    const QString file = GetSaveFileName(this, QString(), AppDir, QStringLiteral("Text File|*.txt"), QStringLiteral("txt"));
    if (file.isEmpty())
        return;
    QStringList lines;
    // One barcode goes on each line, the form LoadBtnClick reads back.
    for (const TAuditRow &row : Scanned->Rows())
        lines << row.Barcode;
    if (!WriteTextLines(file, lines))
        ShowError(QStringLiteral("ERROR! Could not write ") + file);
}

void TAuditDlg::LoadBtnClick()
{
    const QString file = GetOpenFileName(this, QStringLiteral("Load Barcodes"), AppDir, QStringLiteral("Text File|*.txt"),
                                         QStringLiteral("*.txt"));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    const QStringList lines = ReadTextLines(file);
    BarcodesFromFile = true;
    DuplicateCnt = 0;
    NotFoundCnt = 0;
    // The destructor resets BarcodesFromFile on every way out, including a No to the question, a
    // cancelled run and an exception. Otherwise later scans by hand would go on changing the file
    // counters.
    struct ClearFlag {
        bool &flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{BarcodesFromFile};
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("The file you have selected seems to contain ")
                                               + QString::number(lines.size())
                                               + QStringLiteral(" bar codes. Do you want to process this file?"),
                    MbYes | MbNo)
        != MbYes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool asked = false;
    try {
        for (const QString &line : lines) {
            // Passing false makes Timer1Timer use this value instead of the text in Edit1, so it
            // must be set before each call. A blank line returns from there at once.
            BarcodeStr = line;
            Timer1Timer(false);
            QApplication::processEvents();
            if (!asked && (DuplicateCnt > 0 || NotFoundCnt > 0)) {
                asked = true;
                if (ShowMessage(MsgKind::Warning, QStringLiteral("Some barcodes were not found or were duplicate!\r"
                                                                 "Do you want to Cancel?"),
                                MbYes | MbNo)
                    == MbYes) {
                    QApplication::restoreOverrideCursor();
                    return;
                }
            }
        }
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    ShowMessage(MsgKind::Information, QString::number(lines.size()) + QStringLiteral(" bar codes processed."));
}

void TAuditDlg::PrintBtnClick()
{
    ReportSystem system;
    // Both sections are read from the models and not from the database, so the Missing section has
    // no rows until Process has filled that list.
    system.OnPrint = [this](ReportCursor &cursor) {
        QFont title(QStringLiteral("Arial"), 14);
        title.setBold(true);
        title.setUnderline(true);
        cursor.SetFont(title);
        cursor.PrintCenter(QStringLiteral("Library Audit - ") + DateToShortStr(Clock::Today()), cursor.PageWidth() / 2);
        cursor.NewLine(3);
        const QFont body(QStringLiteral("Arial"), 10);
        auto section = [&](const QString &caption, const TAuditListModel *list) {
            QFont bold = body;
            bold.setBold(true);
            cursor.SetFont(bold);
            cursor.SetX(0.5);
            cursor.PrintLn(caption);
            cursor.SetFont(body);
            // The Item column is 7.0 - 1.02 = 5.98 wide, so that starting at 1.02 it ends at 7.0.
            ReportTable table(cursor, {{QStringLiteral("ID"), 0.5, Qt::AlignLeft, 0.5},
                                       {QStringLiteral("Item"), 7.0 - 1.02, Qt::AlignLeft, 1.02}});
            table.headingFont = body;
            table.headingFont.setBold(true);
            table.headingFont.setItalic(true);
            table.headingAlign = {};
            table.PrintHeading();
            for (const TAuditRow &row : list->Rows())
                table.AddRow({QString::number(row.Id), row.Title});
        };
        section(QStringLiteral("Missing Items"), Missing);
        cursor.SetFont(body);
        cursor.NewLine();
        // Keeps the second section's caption and heading from being stranded at the foot of a
        // page: 4 lines left start a new page, 5 do not.
        if (cursor.LinesLeft() < 5)
            cursor.NewPage();
        section(QStringLiteral("Loaned Items"), Loaned);
        return true;
    };
    system.Execute(this);
}
