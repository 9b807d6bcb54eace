/*
 * Shows the reservations of an item or a kit with details of the selected patron, and lets the
 * user delete reservations, mail borrowers or choose how the loan goes on. AddItems loads
 * reservations joined with borrowers into rows_ and leaves it open, because the patron panel and
 * the mail dialog read from it. It needs ItemIdNo or BasketId set and has to be called before the
 * dialog is shown, as FormShow loads nothing. The delete button writes at once in its own
 * transaction, whereas ChoiceWrite only returns a function for the caller to run.
 */
#include "circulation/reserveactiondlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "circulation/emaildlg3.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/db/dberror.h"
#include "core/db/memotext.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/db/transaction.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/patronpicture.h"
#include "core/widgets/radiogroup.h"

namespace {

// The order must match the header labels set in the constructor, as these values are used as
// column indexes.
enum Column { ReservedBy = 0, ReservedOnCol, AvailableFromCol, ReservedUntilCol, NotesCol, KitIdCol };
// The borrower's id is stored under this role on the first column, whose visible text is only the
// name.
constexpr int kBorrowerRole = Qt::UserRole;

// A field that is missing or NULL gives an empty cell.
QString DateText(const Field &f) { return f.IsValid() && !f.IsNull() ? DateToShortStr(f.AsDate()) : QString(); }

} // namespace

TReserveActionDlg::TReserveActionDlg(QWidget *parent)
    : QDialog(parent), rows_(std::make_unique<ClientDataSet>(QStringLiteral("ReserveActionRows")))
{
    setObjectName(QStringLiteral("ReserveActionDlg"));
    setWindowTitle(QStringLiteral("WARNING! This item is Reserved"));
    // A title bar without the close box: "Continue" is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(720, 520);
    if (DM)
        rows_->SetConnection(&DM->SQLConnection1);

    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Reserved Item:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Label4 = new QLabel(QStringLiteral("Items Available:"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setMaximumWidth(60);
    top->addWidget(Label1);
    top->addWidget(Edit1, 1);
    top->addWidget(Label4);
    top->addWidget(Edit2);
    v->addLayout(top);

    v->addWidget(new QLabel(QStringLiteral("Reservations:"), this));
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Reserved By"), QStringLiteral("Reserved On"), QStringLiteral("Available From"),
                                QStringLiteral("Reserved Until"), QStringLiteral("Notes"), QStringLiteral("Kit Id")});
    SizeColumns();
    v->addWidget(ListView1, 1);

    auto *buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("Delete Selected Reservations"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn10 = new QPushButton(QStringLiteral("Email Notices To Selected Borrowers"), this);
    BitBtn10->setObjectName(QStringLiteral("BitBtn10"));
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn10);
    buttons->addStretch();
    v->addLayout(buttons);

    auto *middle = new QHBoxLayout;
    auto *patron = new QVBoxLayout;
    patron->addWidget(new QLabel(QStringLiteral("Patron Info : "), this));
    Image3 = new QLabel(this);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setFixedSize(90, 110);
    Image3->setScaledContents(true);
    patron->addWidget(Image3);
    auto *status = new QHBoxLayout;
    status->addWidget(new QLabel(QStringLiteral("Status :"), this));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    status->addWidget(StatusLabel, 1);
    patron->addLayout(status);
    patron->addStretch();
    middle->addLayout(patron);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    middle->addWidget(Memo1, 1);
    // The position of each text is the number that Choice returns and ChoiceWrite switches on: 0
    // no loan, 1 leave, 2 delete the selected, 3 delete all. Reordering the texts means changing
    // ChoiceWrite too.
    RadioGroup1 = new TRadioGroup(QStringLiteral(" What do you want to do? "),
                                  {QStringLiteral("Do not loan this item."),
                                   QStringLiteral("LOAN this item and LEAVE the reservations."),
                                   QStringLiteral("LOAN this item and DELETE the SELECTED reservations."),
                                   QStringLiteral("LOAN this item and DELETE ALL reservations.")},
                                  this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // The choice without a loan is preselected, so pressing Enter straight away lends nothing.
    RadioGroup1->SetItemIndex(0);
    middle->addWidget(RadioGroup1, 1);
    v->addLayout(middle);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    Label3->hide();
    v->addWidget(Label3);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("Continue"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    bottom->addWidget(BitBtn1);
    v->addLayout(bottom);

    // Two signals are needed: itemClicked also reacts to a click on the row that is already
    // current, and currentItemChanged follows the keyboard and selection from code.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListView1Click(); });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { ListView1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &TReserveActionDlg::BitBtn2Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TReserveActionDlg::BitBtn10Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TReserveActionDlg::BitBtn1Click);
    // Stays off until ListView1Click finds a patron with an email address.
    BitBtn10->setEnabled(false);
}

// Defined here because destroying the unique_ptr needs the complete ClientDataSet type, which this
// file includes.
TReserveActionDlg::~TReserveActionDlg() = default;

void TReserveActionDlg::AddItems()
{
    ListView1->clear();
    rows_->Close();
    DbConnection &connection = DM->SQLConnection1;
    const ReserveColumns c = ReserveColumns::Of(connection);
    // Marks where the borrower columns begin in the joined row. If RESERVE had 9 columns, they
    // would take indexes 0 to 8 and BORROWERS would start at 9. This only holds while A.* comes
    // first in the select list.
    reserveColumns_ = connection.TableColumns(names::Reserve).size();
    QString sql = QStringLiteral("SELECT A.*, B.* FROM %1 A JOIN %2 B ON A.%3=B.%3")
                      .arg(names::Reserve, names::Borrowers, names::BorIdno);
    QVariantList params;
    // With a basket id the kit's reservations are listed. Otherwise it is those of the single
    // item, without the ones made as part of a kit when the table has a kit column.
    if (!BasketId.isEmpty()) {
        sql += QStringLiteral(" WHERE A.KIT_ID=?");
        params << BasketId;
    } else {
        sql += QStringLiteral(" WHERE A.%1=?").arg(c.idno);
        params << ItemIdNo;
        if (!c.kitId.isEmpty())
            sql += QStringLiteral(" AND A.%1 IS NULL").arg(c.kitId);
    }
    // Oldest reservation first; those of the same date follow by their id.
    sql += QStringLiteral(" ORDER BY A.%1, A.%2").arg(c.reservedOn, c.id);
    try {
        rows_->Open(sql, params);
    } catch (const DbError &e) {
        // After a failed query the list stays empty, since it was cleared at the start.
        ShowError(e.Message());
        return;
    }
    const int name = BorrowerColumn(DM->PatronNameField);
    const int kit = c.kitId.isEmpty() ? -1 : rows_->FieldIndex(c.kitId);
    for (rows_->First(); !rows_->Eof(); rows_->Next()) {
        auto *item = new QTreeWidgetItem(ListView1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ReservedBy, Qt::Unchecked);
        item->setText(ReservedBy, name >= 0 ? rows_->Fields(name).AsString() : QString());
        // The RESERVE fields are read by position and so rely on that table's column order: 2 is
        // the borrower, 3 to 5 the dates, 7 the notes.
        item->setText(ReservedOnCol, DateText(rows_->Fields(3)));
        item->setText(AvailableFromCol, DateText(rows_->Fields(4)));
        item->setText(ReservedUntilCol, DateText(rows_->Fields(5)));
        item->setText(NotesCol, rows_->Fields(7).AsString());
        item->setData(ReservedBy, kBorrowerRole, rows_->Fields(2).AsString());
        if (kit >= 0 && DM->UseBaskets)
            item->setText(KitIdCol, rows_->Fields(kit).AsString());
    }
    rows_->First();
    SizeColumns();
}

void TReserveActionDlg::SizeColumns()
{
    for (int c = 0; c < ListView1->columnCount(); ++c) {
        ListView1->resizeColumnToContents(c);
        // The name column gets at least 180 pixels, even when the names are short or the list is
        // empty.
        if (c == ReservedBy)
            ListView1->header()->resizeSection(c, std::max(180, ListView1->columnWidth(c)));
    }
}

// Finds a borrower column in the joined row by its name, ignoring case, and gives -1 when there is
// none. The search starts behind the RESERVE columns, so a column that both tables have, such as
// notes, is not taken from the reservation by mistake.
int TReserveActionDlg::BorrowerColumn(const QString &standard) const
{
    if (standard.isEmpty())
        return -1;
    // A BORROWERS column that RESERVE has too comes with "_1" after its name.
    for (int i = reserveColumns_; i < rows_->FieldCount(); ++i) {
        const QString n = rows_->Def(i).name;
        if (n.compare(standard, Qt::CaseInsensitive) == 0 || n.compare(standard + QStringLiteral("_1"), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TReserveActionDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list and the choice are set up only once; a later show event keeps what the user has
    // selected.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TReserveActionDlg::FormShow()
{
    SetFormFont(this, DM && DM->FontLarge);
    Label4->setText(QStringLiteral("Items Available:"));
    // A negative count hides the label and the box, while 0 is shown as a real count.
    Label4->setVisible(CopiesAvail >= 0);
    Edit2->setVisible(CopiesAvail >= 0);
    if (CopiesAvail >= 0)
        Edit2->setText(QString::number(CopiesAvail));
    ListView1->setColumnHidden(KitIdCol, !(DM && DM->UseBaskets));
    // The rows came before the form's font (11 points with the large font): measured again in it,
    // or the titles and dates would be cut.
    SizeColumns();
    // At a return there is no loan to decide on. The choices are hidden with index 0 set, so
    // Choice gives 0 and ChoiceWrite an empty function.
    if (IsItemReturned) {
        setWindowTitle(QStringLiteral("ALERT! The returned item is Reserved."));
        Label3->setText(QStringLiteral("ALERT! The item that was returned is Reserved. \n")
                        + QStringLiteral("You may want to call/email this person that the item is available."));
        Label3->show();
        RadioGroup1->SetItemIndex(0);
        RadioGroup1->hide();
    }
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    // Called directly as well, because an empty list has no current item to signal and the panel
    // still has to be cleared.
    ListView1Click();
}

void TReserveActionDlg::ClearBorrower()
{
    Memo1->clear();
    Image3->clear();
    StatusLabel->clear();
    BitBtn10->setEnabled(false);
}

void TReserveActionDlg::ListView1Click()
{
    // Cleared first, so that the early returns below leave an empty panel and not the details of
    // the patron selected before.
    ClearBorrower();
    const QTreeWidgetItem *item = ListView1->currentItem();
    if (!item || !rows_->Active())
        return;
    const QString borrower = item->data(ReservedBy, kBorrowerRole).toString();
    // Moves rows_ to a row of this borrower, from which the lambdas below read. The first match
    // will do: a borrower's columns are the same in each of their joined rows.
    if (!rows_->Locate(QLatin1String(names::BorIdno), {borrower}))
        return;
    // A column that was not found reads as empty text, so a missing field leaves a gap and does
    // not stop the display.
    const auto text = [this](const QString &column) {
        const int i = BorrowerColumn(column);
        return i < 0 ? QString() : rows_->Fields(i).AsString();
    };
    // Translates a standard column name into the one the database uses at present, before
    // BorrowerColumn looks for it.
    const auto current = [](const char *standard) { return DM->GetFldName(names::Borrowers, QLatin1String(standard)); };
    try {
        SetPatronPicture(text(DM->PatronPictureField), text(DM->PatronBarcodeField), Image3);
    } catch (const std::exception &) {
        Image3->clear(); // a picture that is no JPEG shows nothing
    }
    StatusLabel->setText(text(current(names::Status)));
    // The notes are read through GetMemoText and not AsString, so their index is needed here
    // instead of the text.
    const int notes = BorrowerColumn(current(names::Notes));
    const QStringList lines{text(DM->PatronNameField),
                            text(current(names::BorType)),
                            text(current("ADDRESS1")),
                            text(current("CITY")) + QStringLiteral(", ") + text(current("STATE")) + QLatin1Char(' ') +
                                text(current("ZIP")),
                            text(current("PHONE")),
                            text(current("EMAIL")),
                            notes < 0 ? QString() : GetMemoText(rows_->Fields(notes))};
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    BitBtn10->setEnabled(!text(current("EMAIL")).isEmpty());
}

// Gives one entry for each checked row, so a borrower with two checked reservations appears twice.
QStringList TReserveActionDlg::CheckedBorrowers() const
{
    QStringList borrowers;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ListView1->topLevelItem(i);
        if (item->checkState(ReservedBy) == Qt::Checked)
            borrowers << item->data(ReservedBy, kBorrowerRole).toString();
    }
    return borrowers;
}

int TReserveActionDlg::Choice() const { return RadioGroup1->ItemIndex(); }

void TReserveActionDlg::BitBtn2Click()
{
    const QStringList borrowers = CheckedBorrowers();
    if (borrowers.isEmpty())
        return;
    try {
        // Commit comes last, so an error in the delete skips it and is shown. The list is loaded
        // again in both cases.
        TransactionScope tx(DM->SQLQueryConnection1);
        DeleteReservationsOf(DM->SQLQueryConnection1, Scope(), borrowers);
        tx.Commit();
    } catch (const DbError &e) {
        ShowError(e.Message());
    }
    // Every row of those borrowers leaves the list, as their rows left the table.
    AddItems();
    // The reload replaced all rows and their check marks, so a current row is chosen again for the
    // patron panel.
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    ListView1Click();
}

void TReserveActionDlg::BitBtn10Click()
{
    // One flag for each list row, "1" for checked and "0" for not, in the order of the records in
    // rows_, since AddItems made one row per record. With the first and third of three checked
    // this is 1, 0, 1.
    QStringList selected;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        selected << (ListView1->topLevelItem(i)->checkState(ReservedBy) == Qt::Checked ? QStringLiteral("1")
                                                                                        : QStringLiteral("0"));
    TEmailDlg3a dlg(this);
    // Only lent to the mail dialog: rows_ keeps ownership, and the list must not be reloaded while
    // the dialog is open.
    dlg.ADataSet = rows_.get();
    dlg.SelectedLst = selected;
    dlg.BookTitle = Edit1->text();
    dlg.exec();
}

// Turns the choice into the write that goes with the loan, without running it. The lambdas capture
// copies, so the function can be run after the dialog is gone. When there is nothing to write the
// result is an empty std::function, which the caller must test before calling, as calling it
// throws.
std::function<void(DbConnection &)> TReserveActionDlg::ChoiceWrite(const ReservationScope &scope, int choice,
                                                                   const QStringList &checkedBorrowers,
                                                                   const QDate &today)
{
    switch (choice) {
    case 1:
        return [scope, today](DbConnection &c) { ResetAvailableReservations(c, scope, today); };
    case 2:
        // Deleting the selected reservations with none checked writes nothing, so the loan goes
        // ahead as if they were left alone.
        if (checkedBorrowers.isEmpty())
            return {};
        return [scope, checkedBorrowers](DbConnection &c) { DeleteReservationsOf(c, scope, checkedBorrowers); };
    case 3:
        return [scope](DbConnection &c) { DeleteAllReservations(c, scope); };
    default:
        return {};
    }
}

void TReserveActionDlg::BitBtn1Click() { accept(); }

// QDialog calls this on Escape. The empty body keeps the dialog open, so the user has to answer
// with Continue.
void TReserveActionDlg::reject() {}

void TReserveActionDlg::closeEvent(QCloseEvent *event)
{
    rows_->Close();
    QDialog::closeEvent(event);
}
