// The desk's scanning and selection: a code typed or scanned into the active barcode box (Timer
// or ENTER mode) is identified as a borrower card, an item label, a kit label or a technician
// card; borrower and item are shown; the two lookups choose them by hand.
#include <QComboBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "core/datamodule/datamod.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/net/httpget.h"
#include "core/values/clock.h"
#include "core/values/names.h"
#include "core/widgets/application.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/patronpicture.h"
#include "core/widgets/plaintextlabel.h"
#include "core/widgets/sounds.h"
#include "core/widgets/webhelp.h"

QString TCheckIOForm::ColumnText(ClientDataSet &ds, const QString &column) { return TDeskModel::ColumnText(ds, column); }

QString TCheckIOForm::OptionColumnText(ClientDataSet &ds, const QString &column)
{
    // An optional column that is not configured, either empty or the word NONE, gives empty text
    // without a look-up in the row.
    if (column.isEmpty() || column == QLatin1String("NONE"))
        return {};
    return ColumnText(ds, column);
}

namespace {

// Both members are static, so these pointers can be called without a form, also from the free
// helpers below.
constexpr auto Text = &TCheckIOForm::ColumnText;
constexpr auto OptionColumn = &TCheckIOForm::OptionColumnText;

// "NAME :" and "   value" for every column from the first one given on, up to the desk's own
// columns after the record's.
QString DetailLines(ClientDataSet &ds, int from)
{
    // The desk's own columns start at kItemHolder. With from = 5 and that column at 12, columns 5
    // to 11 are listed; when the row lacks it, FieldIndex is negative and the listing runs to the
    // last column.
    QStringList lines;
    const int desk = ds.FieldIndex(QLatin1String(deskqueries::kItemHolder));
    for (int c = from; c < (desk < 0 ? ds.FieldCount() : desk); ++c) {
        lines << ds.Def(c).name + QStringLiteral(" :");
        lines << QStringLiteral("   ") + ds.Fields(c).AsString();
    }
    return lines.join(QLatin1Char('\n'));
}

// Columns beyond the list get the rest width: {50, 50, 200} with rest 100 on five columns gives
// 50, 50, 200, 100, 100. A grid without a model is left as it is.
void SetColumnWidths(QTableView *grid, const QList<int> &widths, int rest)
{
    const int n = grid->model() ? grid->model()->columnCount() : 0;
    for (int c = 0; c < n; ++c)
        grid->setColumnWidth(c, c < widths.size() ? widths[c] : rest);
}

// A new search text goes to the top of the box's history.
void RememberSearchText(QComboBox *box, const QString &text)
{
    // A text found further down is removed before it is inserted again, so the history holds it
    // once; one already on top needs no change. The index is set last because removing and
    // inserting can move the selection.
    const int at = box->findText(text);
    if (at == 0)
        return;
    if (at > 0)
        box->removeItem(at);
    box->insertItem(0, text);
    box->setCurrentIndex(0);
}

// Tied to a scope, so the cursor is restored on an early return or an exception as well.
struct HourglassCursor {
    HourglassCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourglassCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// ---- taking in a code --------------------------------------------------------------------------

void TCheckIOForm::BarcodeOutEdChange()
{
    // Tag 1 marks a scan in progress, when the desk itself clears and fills the box; those changes
    // must not start the timer. With a ScanMode other than 0 typing does not start it either.
    if (WindowTag(BarcodeTimer) == 1 || ScanMode != 0)
        return;
    if (!ActiveBarcodeEdit()->text().isEmpty()) {
        // Each change starts the interval afresh, so the code is taken once the input has paused
        // for a whole interval and not after its first characters.
        BarcodeTimer->stop();
        BarcodeTimer->start();
    }
}

void TCheckIOForm::BarcodeTimerTimer()
{
    // Stopped first, so one pause in the input gives one scan.
    BarcodeTimer->stop();
    const QString code = GetBarcodeText();
    if (code.isEmpty())
        return;
    // A scanner's buffer or a keyboard wedge sends codes faster than the desk shows and processes
    // them: a code that comes while the one before is still on its way waits its turn, or it
    // would replace an item before automatic processing took it.
    if (ScanMustWait() || !waitingScans_.isEmpty()) {
        // A code also joins the queue when the desk is free but others still wait, which keeps the
        // order of scanning: with A and B waiting, C is taken third. The box is emptied at once
        // for the next code.
        waitingScans_ << code;
        ClearBarcodeText();
        TakeWaitingScans();
        return;
    }
    ScanBoxCode();
}

bool TCheckIOForm::ScanMustWait() const
{
    // The desk is busy while automatic processing is due (Timer3) or running, while a database
    // action is under way, or while a scan is being shown.
    return Timer3->isActive() || autoProcessing_ || inDeskAction_ || WindowTag(BarcodeTimer) == 1;
}

void TCheckIOForm::TakeWaitingScans()
{
    // The conditions are tested again for each code, because showing one may start Timer3; the
    // remaining codes then stay queued until a later call. Closing the form ends the loop too.
    while (!waitingScans_.isEmpty() && !ScanMustWait() && !closed_) {
        // The code leaves the queue before it is scanned, so a nested call cannot take it a second
        // time. It goes through the box because ScanBoxCode reads it from there.
        SetBarcodeText(waitingScans_.takeFirst());
        ScanBoxCode();
    }
}

void TCheckIOForm::ScanBoxCode()
{
    // The tag doubles as a guard against re-entry; RescanCode lifts it on purpose for a nested
    // scan.
    if (WindowTag(BarcodeTimer) == 1 || GetBarcodeText().isEmpty())
        return;
    const dbprobe::Phase phase("scan");
    // BeepCnt limits the OK sound to one per scan: the first place that plays it sets 1, and both
    // ScanCodeTurn and ShowBorrower test for 0.
    BeepCnt = 0;
    SetWindowTag(BarcodeTimer, 1);
    // A destructor resets count and tag, so an exception from the database does not leave the desk
    // ignoring further scans.
    struct Restore {
        TCheckIOForm *f;
        ~Restore()
        {
            f->BeepCnt = 0;
            SetWindowTag(f->BarcodeTimer, 0);
        }
    } restore{this};

    // Copied before the work starts, because the box is cleared on the way and a retry needs the
    // same code.
    const QString code = GetBarcodeText();
    // A server that went away is said with Retry, which looks the same code up again.
    RunDeskAction([&] {
        // A write whose outcome is unknown is settled before a new code is looked up. When the
        // settling answers true the scan is finished; otherwise the code is scanned as usual.
        if (Session.Unconfirmed.Pending()) {
            TabCountTurn counts(this);
            const bool done = SettleUnconfirmedWrite(code);
            counts.Finish();
            if (done) {
                // The scan was of the item whose write it was: that write is what it shows.
                ClearBarcodeText();
                return;
            }
        }
        ScanCode(code);
    });
}

void TCheckIOForm::RunDeskAction(const std::function<void()> &work)
{
    // A nested action, such as a rescan during processing, runs directly inside the outer one. Its
    // errors travel up to the outermost call, which alone retries and reports.
    if (inDeskAction_) {
        work();
        return;
    }
    inDeskAction_ = true;
    // The flag is reset on an exception too, otherwise ScanMustWait would hold back later codes
    // for good.
    struct Done {
        TCheckIOForm *f;
        ~Done()
        {
            // The waiting codes are started by a zero timer, that is, from the event loop. By then
            // ScanBoxCode has also reset its tag, which would otherwise keep them waiting.
            f->inDeskAction_ = false;
            // Codes scanned while the action waited on the database take their turn after it.
            if (!f->waitingScans_.isEmpty())
                QTimer::singleShot(0, f, &TCheckIOForm::TakeWaitingScans);
        }
    } done{this};
    try {
        // While a write's outcome is not known, the lost server's message says it is checked.
        TDeskModel::RunRetrying(work, [this] { return TDeskModel::UnconfirmedText(Session.Unconfirmed); });
    } catch (const DbError &e) {
        // Another program renamed a column the desk was opened with: said in words, and nothing
        // half shown is left (a title read from the column that is gone would be empty).
        const GoneColumn gone = TDeskModel::GoneColumnOf(e);
        // Other database errors are not handled here and go on to the caller.
        if (!gone.IsGone())
            throw;
        LogDbError(e);
        // The names as they are now, for what is cleared here and for the desk opened again.
        TDeskModel::ReadColumnNamesAgain();
        // Clearing may itself fail on the database. That second error is logged and dropped, so
        // the operator still gets the message about the renamed column.
        try {
            ClearItem();
            ClearKit();
        } catch (const DbError &clearing) {
            LogDbError(clearing);
        }
        ClearBarcodeText();
        PlayErrorSound();
        ShowError(gone.Text(QStringLiteral("desk")));
        FocusBarcodeEdit();
    }
}

void TCheckIOForm::ScanCode(const QString &code)
{
    // The tab counts are finished when the turn returns normally, whichever kind of code it was;
    // an exception skips Finish.
    TabCountTurn counts(this);
    ScanCodeTurn(code);
    counts.Finish();
}

// Tries the kinds of code in a fixed order: borrower card first in modes that scan borrowers
// first, then item label, then kit label, and in the other modes the borrower card last. A match
// ends the search.
void TCheckIOForm::ScanCodeTurn(const QString &code)
{
    const int page = ActivePage();
    const bool fromGrid = WindowTag(DBGrid2) == 1;
    const bool itemCode = TDeskScanModel::HasItemPrefix(code);

    const TDeskMode &mode = ModeOn(page);
    // A code with an item prefix, or one chosen in the loans list, skips the borrower look-up and
    // goes straight to the items.
    if (mode.ScansBorrowerFirst() && !fromGrid && !itemCode && FindBorrowerByBarcode(code))
        return;

    // The result lands in ClientDataSet1, which ShowScannedItem reads. ShowBorrower uses the same
    // dataset for the borrower's row, so it holds whichever was read last.
    TDeskScanModel::ReadItemByBarcode(code, CalibrationPageShown());
    ClientDataSet &scan = DM->ClientDataSet1;
    bool kitFound = false;
    // An item label ends an earlier kit selection; with the flag left on, ShowScannedItem would
    // show the kit's name and state in place of the copy's.
    if (!scan.IsEmpty())
        Session.I_IsBasket = false;
    // Kits are tried just when no item carries the code, so an item label wins over an equal kit
    // label.
    if (DM->UseBaskets && scan.IsEmpty() && !fromGrid && mode.ScansKits()) {
        const KitScan kit = FindKitByBarcode(code);
        // A cancelled kit question ends the scan here: the code was recognised and must not be
        // tried as a borrower card.
        if (kit == KitScan::Cancelled) {
            ClearBarcodeText();
            return;
        }
        // Remembered apart from the dataset, so a recognised kit label is not looked up as a
        // borrower card even when no member row was read.
        kitFound = kit == KitScan::Found;
    }
    // The modes that put borrowers first have already tried this look-up, so it is left to the
    // others.
    if (scan.IsEmpty() && !fromGrid && !kitFound && !mode.ScansBorrowerFirst() && FindBorrowerByBarcode(code))
        return;

    ClearBarcodeText();
    // Nothing to show for this code. The two technician codes pass without the error box.
    if (scan.IsEmpty()) {
        // A loan chosen in the list whose copy is gone (moved to the lost items) is no scanning
        // fault; "Return All" closes it all the same.
        if (code != DM->Technician_BC && code != DM->Technician2_BC && !(fromGrid && FIsReturnAll)) {
            PlayErrorSound();
            DeskShowInfoBox(QStringLiteral("You entered: ") + code + QLatin1Char('\n')
                                + QStringLiteral("Probably, you are entering barcode numbers manually.\n")
                                + QStringLiteral("Try to change your Barcode Scanning Mode in Options.\n")
                                + QStringLiteral("Click Help to review instruction."),
                            WebPageUrl(QStringLiteral("barcode_errors.htm")), this);
        }
        FocusBarcodeEdit();
        return;
    }
    // The sound comes before the item is shown, because ShowScannedItem may ask questions or bring
    // up a borrower, and BeepCnt then keeps ShowBorrower quiet.
    if (BeepCnt == 0) {
        PlayOkSound();
        BeepCnt = 1;
    }
    ShowScannedItem();
    PageControl1->setCurrentIndex(ItemPage);
}

bool TCheckIOForm::FindBorrowerByBarcode(const QString &code)
{
    // On false the box and the borrower shown are untouched, so ScanCodeTurn can go on to the next
    // kind of code.
    if (!TDeskScanModel::ReadBorrowerByBarcode(code))
        return false;
    ClearBarcodeText();
    ShowBorrower(true);
    PageControl2->setCurrentIndex(PatronPage);
    return true;
}

TCheckIOForm::KitScan TCheckIOForm::FindKitByBarcode(const QString &code)
{
    // NotAKit lets the caller try the code as something else, whereas Cancelled ends the scan and
    // Found goes on to show the kit.
    if (!scan_->ReadKitByBarcode(code))
        return KitScan::NotAKit;

    TKitRequest request;
    request.KitId = Session.I_BasketId;
    request.KitName = Session.I_BasketName;
    request.KitBarcode = Session.I_BasketBarcode;
    request.KitLoaned = Session.I_IsBasketLoaned == QLatin1String("Y");
    const int page = ActivePage();
    // The page decides which kind of question the dialog is given; on a page other than these four
    // the flags are all false.
    request.IsLoan = page == DeskCheckOut;
    request.IsReturn = page == DeskCheckIn;
    request.IsRenewal = page == DeskRenew;
    request.IsReservation = page == DeskReserve;
    // A declined kit is cleared from the session, so that no later step takes it as the item
    // chosen.
    if (!DeskAskKit(request, this)) {
        ClearKit();
        return KitScan::Cancelled;
    }
    // ItemId is not filled in above; whatever it holds after the dialog narrows the reading of the
    // members.
    scan_->ReadKitMembers(page, CalibrationPageShown(), request.ItemId);
    return KitScan::Found;
}

void TCheckIOForm::ItemSelect(const DeskQuery &where) { TDeskScanModel::ReadItem(where); }

void TCheckIOForm::RescanCode(const QString &code)
{
    // Usually called from inside a scan, where the tag is 1. The box is filled before the tag is
    // lifted, so within a scan this change does not start the barcode timer.
    SetBarcodeText(code);
    const int tag = WindowTag(BarcodeTimer);
    SetWindowTag(BarcodeTimer, 0);
    ScanBoxCode();
    // The nested ScanBoxCode leaves the tag at 0, so the outer scan's value is put back to keep
    // its guard working.
    SetWindowTag(BarcodeTimer, tag);
}

void TCheckIOForm::TellDbError(const DbError &e)
{
    // A lost connection and a renamed column are passed up, because RunDeskAction has the retry
    // and the wording for them. Other database errors are told here and end here.
    if (TDeskModel::IsLostConnection(e) || TDeskModel::GoneColumnOf(e).IsGone())
        throw e;
    ShowError(e.Message());
}

void TCheckIOForm::ReadShownItemAgain()
{
    // A kit is read again by its own label; scanning a member's barcode would turn the kit into a
    // single copy.
    const QString code = DM->UseBaskets && Session.I_IsBasket ? Session.I_BasketBarcode : Session.I_Barcode;
    // Without a barcode the item cannot be scanned again, so it is dropped.
    if (code.isEmpty()) {
        ClearItem();
        FocusBarcodeEdit();
        return;
    }
    // The rescan can start Timer3 through ShowScannedItem, which is why the timer is stopped after
    // it and not before.
    RescanCode(code);
    // The operator decides again; automatic processing would repeat what was just refused.
    Timer3->stop();
}

// ---- showing the borrower ------------------------------------------------------------------------

void TCheckIOForm::ShowBorrower(bool warningsBox, bool holdsShownCopy)
{
    // The caller must have read the borrower's row into ClientDataSet1. warningsBox decides
    // whether warnings are shown in a box; holdsShownCopy says the borrower is known to hold the
    // item shown, which spares the check further down.
    ClientDataSet &row = DM->ClientDataSet1;
    if (!row.IsEmpty() && BeepCnt == 0) {
        PlayOkSound();
        BeepCnt = 1;
    }
    if (Session.I_WasReturnedOrLoaned) {
        // A kit just lent or returned goes too: left behind it would be lent to this borrower.
        ClearItem();
        ClearKit();
    }
    row.First();
    try {
        SetPatronPicture(Text(row, DM->PatronPictureField), Text(row, DM->PatronBarcodeField), PatronImg);
    } catch (const std::exception &) {
        PatronImg->clear(); // a picture file that is no JPEG shows nothing
    }
    Session.B_Name = Text(row, DM->PatronNameField);
    Session.B_Idno = Text(row, QStringLiteral("BOR_IDNO"));
    Session.B_Idno0 = Session.B_Idno;
    // The previous barcode has to be saved before the next line overwrites it.
    Session.B_BarcodePrevious = Session.B_Barcode;
    Session.B_Barcode = Text(row, DM->PatronBarcodeField);
    SetPlainText(PatronNameL, Session.B_Name);
    SetPlainText(PatronBarcodeL, Session.B_Barcode);

    Session.B_Status = Text(row, DM->GetFldName(names::Borrowers, QLatin1String(names::Status)));
    Session.B_ExpiryDate = Text(row, DM->GetFldName(names::Borrowers, QStringLiteral("EXPIRY")));
    Session.B_Type = DM->FinePatronField.isEmpty() ? QString() : Text(row, DM->FinePatronField);
    Session.B_MaxItemsFieldVal = OptionColumn(row, DM->RulePatronField);
    SetPlainText(PatronStatusL, Session.B_Status);
    SetPlainText(PatronExtraL, OptionColumn(row, DM->ExtraPatronField));
    // A borrower without a status counts as active.
    Session.B_IsActive = Session.B_Status.isEmpty() || Session.B_Status == QLatin1String(names::StatusActive);

    activity_->ReadBalance();
    SetPlainText(PatronPhoneL, Text(row, DM->GetFldName(names::Borrowers, QStringLiteral("PHONE"))));
    SetPlainText(PatronTypeL, Text(row, DM->GetFldName(names::Borrowers, QLatin1String(names::BorType))));
    PatronMemo->setPlainText(DetailLines(row, 1));

    for (QPushButton *b : {PayBtn, PayBtn2, AddFineBtn, BitBtn10})
        b->setEnabled(true);
    ShowFineTotals();
    // Must run while ClientDataSet1 still holds the borrower's row, since the prefilled values are
    // copied from it.
    PrefillLoanExtraFields();

    const int page = ActivePage();
    // On the check-in and renew pages a loaned item belongs with its holder. If the new borrower
    // does not have that copy the item is dropped, or it would be processed under the wrong name.
    if (!holdsShownCopy && !Session.I_Id.isEmpty() && Session.I_IsLoaned == QLatin1String("Y")
        && (page == DeskCheckIn || page == DeskRenew)) {
        if (!scan_->ShownBorrowerHasShownCopy())
            ClearItem();
    }
    // Also the borrower shown already is read again: another desk may have checked one of their
    // loans in meanwhile, and scanning the card again is how the operator asks for that.
    if (AutoInOutCB->isChecked() && NoLoansDisplay) {
        // NoLoansDisplay is set by HandleLoanedItem around its call during automatic work: the
        // lists are skipped, and the active loans are closed so that the previous borrower's do
        // not stay in view.
        DM->ClientDataSet4.Close();
        SetTabCount(BottomPg, ActiveLoansTab, 0);
    } else {
        TDeskModel::ReadTogether([this] {
            RefreshActiveLoans();
            RefreshLoanHistory();
            RefreshFines();
            RefreshBorrowerReservations();
        });
    }
    UpdateDeskMode();
    PrintBtn->setEnabled(true);
    FocusBarcodeEdit();
    CountTabsNotShown(); // the warnings name the overdue count
    // Warnings hold back automatic processing even when no box is shown. With automatic mode on
    // and AutoWarning off, BorrowerWarnings empties its list and answers true, so the timer
    // starts.
    const bool noWarnings = BorrowerWarnings(warningsBox);
    if (noWarnings && AutoInOutCB->isChecked() && BitBtn1->isEnabled() && ModeOn(page).AutoProcesses())
        RestartTimer3();
}

// ---- showing the item ----------------------------------------------------------------------------

void TCheckIOForm::ShowScannedItem()
{
    // The service fields are filled further down just for a maintenance and calibration system, so
    // they are cleared here for each item. The returned-or-loaned flag is reset too, or the next
    // ShowBorrower would clear this new item.
    ClearItem();
    Session.I_Failed.clear();
    Session.I_MainCali.clear();
    Session.I_MainNext = QDate();
    Session.I_CaliNext = QDate();
    Session.I_WasReturnedOrLoaned = false;
    // Used where a check refuses the item; the caller returns right after it, so nothing later
    // works on a cleared item.
    const auto drop = [this] {
        ClearItem();
        FocusBarcodeEdit();
    };

    ClientDataSet &row = DM->ClientDataSet1;
    row.First();
    const TDeskMode &mode = ModeOn(ActivePage());
    Session.I_Id = Text(row, QStringLiteral("ID"));
    Session.I_Title = Text(row, DM->LibTitleField);
    Session.I_Idno = Text(row, QStringLiteral("IDNO"));
    Session.I_Barcode = Text(row, DM->ItemBarcodeField);
    Session.I_Isbn = Text(row, DM->LibIsbnField);
    scan_->TakeScanRead();
    if (DM->IsMainCaliSystem) {
        const auto column = [](const char *standard) { return DM->GetFldName(names::Items, QLatin1String(standard)); };
        if (CalibrationPageShown()) {
            Session.I_CertLink = Text(row, column("CERTIFICATELINK"));
            ShowCertificate();
            CertBtn->setEnabled(Session.InitOp == DeskCalibrationIn);
        }
        Session.I_MainCali = Text(row, column("MAINT_CAL"));
        // An unconfigured name, a column not in the row and a NULL value all give an invalid
        // QDate, the same as having no date.
        const auto date = [&row](const QString &name) {
            const Field f = name.isEmpty() ? Field() : row.FindField(name);
            return f.IsValid() && !f.IsNull() ? f.AsDate() : QDate();
        };
        Session.I_MainNext = date(column("MAINT_NEXT"));
        Session.I_CaliNext = date(column("CAL_NEXT"));
        Session.I_Failed = Text(row, column("FAILED"));
    }
    SetPlainText(ItemTitleL, Session.I_Title);
    SetPlainText(ItemBarcodeL, Session.I_Barcode);
    SetPlainText(ItemExtraL, OptionColumn(row, DM->ExtraItemField));
    // One item column serves both rules: its value is used for the loan period and, on the next
    // line, for the maximum number of items.
    Session.I_DueDateFieldVal = OptionColumn(row, DM->RuleItemField);
    Session.I_MaxItemsFieldVal = Session.I_DueDateFieldVal;
    Session.I_IsLoaned = Text(row, DM->ItemLoanedField);
    Session.I_Type = DM->FineItemField.isEmpty() ? QString() : Text(row, DM->FineItemField);

    if (DM->UseBaskets) {
        Session.I_BasketId = Text(row, QStringLiteral("KIT_ID"));
        if (Session.I_IsBasket) {
            SetPlainText(ItemTitleL, Session.I_BasketName);
            SetPlainText(ItemBarcodeL, Session.I_BasketBarcode);
            ItemTypeL->setText(QStringLiteral("BASKET"));
            ItemTypeL->show();
            ItemExtraL->clear();
            // The kit's own state replaces the flag of the member row read above, so every later
            // test of I_IsLoaned in this method judges the kit as a whole.
            Session.I_IsLoaned = Session.I_IsBasketLoaned;
            // A kit counts as a single copy: 0/1 when it is out, 1/1 when it is in.
            CopiesL->setText(Session.I_IsBasketLoaned == QLatin1String("Y") ? QStringLiteral("0/1") : QStringLiteral("1/1"));
        } else if (!Session.I_BasketId.isEmpty() && mode.ScansKits() && !AskKitMember()) {
            // The scanned copy belongs to a kit and the operator chose not to go on with it alone.
            drop();
            return;
        }
    }
    const bool fromGrid = WindowTag(DBGrid2) == 1;
    // A copy chosen in the loans list is treated as lent even if its flag says otherwise. The flag
    // is set in the row and in the session, so the tests below see a loaned item.
    if (fromGrid && Session.I_IsLoaned != QLatin1String("Y")) {
        SetLoanedFlag(QStringLiteral("Y"));
        Session.I_IsLoaned = QStringLiteral("Y");
    }
    ResOnDP->SetDate(Clock::Now().date());
    // The copies first: the free ones among them are what the reservations are weighed against.
    const bool autoRuns = AutoInOutCB->isChecked() && mode.AutoProcesses();
    // The copies are not read here when automatic processing can follow, nor for a kit. The result
    // is passed on so that the reservation count knows whether the free copies were counted.
    const bool copiesShown = !autoRuns && !Session.I_IsBasket && !Session.I_Id.isEmpty();
    if (copiesShown)
        ShowCopies(true);
    if (mode.ShowsItemReservations())
        ShowItemReservations(copiesShown);

    // ShowItemReservations clears the item when the operator decides against lending it, so the
    // session is tested again before anything more is shown.
    if (Session.I_Id.isEmpty() && !Session.I_IsBasket) {
        if (copiesShown)
            scan_->ForgetCopies(); // the item was dropped
        FocusBarcodeEdit();
        return;
    }
    if (Session.I_IsBasket) {
        const bool out = Session.I_IsBasketLoaned == QLatin1String("Y");
        ItemStatusL->setText(out ? QStringLiteral("Checked Out") : QStringLiteral("Available"));
        // Gives the reservation figures the same one-copy view of a kit: 0 free when out, 1 when
        // in.
        Session.QtyAvail = out ? 0 : 1;
    } else {
        ItemStatusL->setText(Session.I_IsLoaned == QLatin1String("Y") ? QStringLiteral("Checked Out") : QStringLiteral("Available"));
        ShowItemPicture();
    }
    ShowItemDetails();
    if (DM->IsMainCaliSystem) {
        // A loaned item's status is refined by its service mark, M or C. A failed mark is shown
        // just for an item that is not out.
        if (Session.I_IsLoaned == QLatin1String("Y") && Session.I_MainCali == QLatin1String("M"))
            ItemStatusL->setText(QStringLiteral("In Maintenance"));
        else if (Session.I_IsLoaned == QLatin1String("Y") && Session.I_MainCali == QLatin1String("C"))
            ItemStatusL->setText(QStringLiteral("In Calibration"));
        else if (Session.I_IsLoaned != QLatin1String("Y") && Session.I_Failed == QLatin1String("Y"))
            ItemStatusL->setText(QStringLiteral("FAILED MAINTENANCE or CALIBRATION"));
        // The checks run from here in a fixed order: service state, failed mark, loan period,
        // loaned item. The first refusal ends the showing before the automatic timer can start.
        if (mode.ChecksServiceState() && !CheckServiceState()) {
            drop();
            return;
        }
        if (mode.ChecksFailedItem() && !CheckFailedItem()) {
            drop();
            return;
        }
        if (Session.IsService())
            RefreshLoanHistory();
    }
    if (DM->LoanRulesList.Count() > 0 && !CheckItemLoanPeriod()) {
        drop();
        return;
    }
    // A loan picked in the list needs no such handling. On false HandleLoanedItem has already
    // cleared, rescanned or changed the page itself, so dropping the item here could undo its
    // work.
    if (!fromGrid && mode.HandlesLoanedItem() && !HandleLoanedItem())
        return;
    // Has to follow HandleLoanedItem, which may bring up the holder: ShowBorrower empties the
    // extra fields and reads the loans these values come from.
    ShowLoanExtraFields();
    RefreshItemReservations();
    UpdateDeskMode();
    SetWindowTag(DBGrid2, 0);
    // The processing is left to Timer3; while it runs, ScanMustWait makes further codes queue up
    // behind this item.
    if (AutoInOutCB->isChecked() && BitBtn1->isEnabled() && Mode().AutoProcesses())
        RestartTimer3();
    if (DM->IsMainCaliSystem && (Session.IsServiceInDesk() || Session.IsInOut))
        RestartMaintCaliTimer();
}

void TCheckIOForm::SetLoanedFlag(const QString &value)
{
    scan_->SetLoanedFlag(value);
}

void TCheckIOForm::ShowCopies(bool countFree)
{
    // Without a record number there are no copies to list, so count and list are reset; a kit
    // still shows its own 0/1 or 1/1.
    if (Session.I_Idno.isEmpty()) {
        if (countFree)
            Session.QtyAvail = 0;
        scan_->ForgetCopies();
        SetTabCount(PageControl1, CopiesPage, 0);
        if (Session.I_IsBasket)
            CopiesL->setText(Session.I_IsBasketLoaned == QLatin1String("Y") ? QStringLiteral("0/1") : QStringLiteral("1/1"));
        return;
    }
    scan_->ReadCopies();
    // The first column and KIT_ID get 60, the others 120. The loop starts at 1 because column 0 is
    // already in the list.
    QList<int> widths{60};
    for (int c = 1; c < DM->ClientDataSet7.FieldCount(); ++c)
        widths << (DM->ClientDataSet7.Def(c).name == QLatin1String("KIT_ID") ? 60 : 120);
    SetColumnWidths(DBGrid1, widths, 120);
    ShowCopyCounts(countFree);
}

void TCheckIOForm::ShowCopyCounts(bool countFree)
{
    const int count = DM->ClientDataSet7.RecordCount();
    // Without countFree the earlier QtyAvail stays and is what the label shows. With 2 free of 5
    // copies it reads 2/5.
    if (countFree)
        Session.QtyAvail = TDeskScanModel::FreeCopies();
    SetTabCount(PageControl1, CopiesPage, count);
    CopiesL->setText(QString::number(Session.QtyAvail) + QLatin1Char('/') + QString::number(count));
}

void TCheckIOForm::ShowWrittenCopies()
{
    // The copies list holds the record's copies as read with the scan; the write changed only the
    // flags of the copies it wrote.
    if (scan_->ShowWrittenFlags())
        ShowCopyCounts(true);
    else
        ShowCopies(true);
}

void TCheckIOForm::ShowItemPicture()
{
    // The number goes up for an item without a picture too, so an answer still under way for an
    // earlier item no longer matches: a fetch started as 7 is ignored once the next item has made
    // it 8.
    const int request = ++pictureRequest_;
    ItemImg->clear();
    const QString value = Text(DM->ClientDataSet1, DM->ItemPictureField);
    if (value.isEmpty())
        return;
    if (value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        // Fetched on a worker and decoded from memory: a slow picture server never holds up a
        // scan, nothing is written to disk, and a picture that arrives after the item changed is
        // dropped.
        auto *watcher = new QFutureWatcher<HttpGetResult>(this);
        ++pictureFetches_;
        // Connected before the future is set, so that a fetch which ends quickly is not missed.
        connect(watcher, &QFutureWatcher<HttpGetResult>::finished, this, [this, watcher, request] {
            --pictureFetches_;
            // Deleted later because this code runs inside the watcher's own signal; its result can
            // still be read on the next line.
            watcher->deleteLater();
            const HttpGetResult r = watcher->result();
            if (r.ok)
                ShowFetchedPicture(request, r.body);
        });
        // The address is captured by value, since the worker may run after this method has
        // returned.
        watcher->setFuture(QtConcurrent::run(BlockingWorkThreads(), [value] { return HttpGet(value, 15); }));
        return;
    }
    const QString file = value.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) ? value.mid(7) : value;
    if (!QFileInfo(file).isFile())
        return;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        ShowFetchedPicture(request, f.readAll());
}

void TCheckIOForm::ShowFetchedPicture(int request, const QByteArray &bytes)
{
    if (request != pictureRequest_)
        return;
    const QImage image = QImage::fromData(bytes, "JPEG");
    // Bytes that cannot be decoded leave the picture empty, as ShowItemPicture cleared it
    // beforehand.
    if (image.isNull())
        return;
    // Fitted inside the label without distortion: 400 by 200 in a label of 100 by 100 becomes 100
    // by 50.
    ItemImg->setPixmap(QPixmap::fromImage(image).scaled(ItemImg->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TCheckIOForm::ShowItemDetails()
{
    ClientDataSet &copies = DM->ClientDataSet7;
    ClientDataSet &row = DM->ClientDataSet1;
    // The listing starts at column index 5, so a row of five columns or fewer has nothing to show.
    // The details also need an open copies list with rows, and are not shown for a kit.
    if (!copies.Active() || copies.IsEmpty() || Session.I_IsBasket || row.FieldCount() <= 5)
        return;
    ItemMemo->setPlainText(DetailLines(row, 5));
}

void TCheckIOForm::PrefillLoanExtraFields()
{
    // Emptied before the page is tested, so the previous borrower's values do not linger on the
    // other pages.
    SetExtraEditText(PatronUsr1Ed, QString());
    SetExtraEditText(PatronUsr2Ed, QString());
    if (ActivePage() != DeskCheckOut)
        return;
    ClientDataSet &row = DM->ClientDataSet1;
    for (const QString &line : DM->LoanFieldMap) {
        // A line reads like EXTRA1=DEPT, with blanks around either part trimmed. One without an
        // equals sign, or with nothing before it, is skipped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString column = line.mid(eq + 1).trimmed();
        // A column the borrower's row does not have is passed over, and the field stays empty.
        if (column.isEmpty() || row.FieldIndex(column) < 0)
            continue;
        if (key.compare(QLatin1String("EXTRA1"), Qt::CaseInsensitive) == 0)
            SetExtraEditText(PatronUsr1Ed, Text(row, column));
        else if (key.compare(QLatin1String("EXTRA2"), Qt::CaseInsensitive) == 0)
            SetExtraEditText(PatronUsr2Ed, Text(row, column));
    }
}

void TCheckIOForm::ShowLoanExtraFields()
{
    // Applies just to returning a loaned item with its borrower shown; otherwise the fields keep
    // what they hold.
    if (ActivePage() != DeskCheckIn || Session.I_Id.isEmpty() || Session.I_IsLoaned != QLatin1String("Y") || Session.B_Idno.isEmpty())
        return;
    ClientDataSet &loans = DM->ClientDataSet4;
    if (!loans.Active() || loans.IsEmpty())
        return;
    const QString extra1 = DM->GetFldName(names::Loan, QStringLiteral("EXTRA1"));
    const QString extra2 = DM->GetFldName(names::Loan, QStringLiteral("EXTRA2"));
    // The values come from the row the loans list stands on; this method does not search for the
    // item's loan. An extra column that is not configured or not in the list leaves its field
    // unchanged.
    if (!extra1.isEmpty() && loans.FieldIndex(extra1) >= 0)
        SetExtraEditText(PatronUsr1Ed, Text(loans, extra1));
    if (!extra2.isEmpty() && loans.FieldIndex(extra2) >= 0)
        SetExtraEditText(PatronUsr2Ed, Text(loans, extra2));
}

// ---- lookups ------------------------------------------------------------------------------------

void TCheckIOForm::BitBtn2Click()
{
    const QString text = ItemSearchEd->currentText();
    if (text.isEmpty())
        return;
    {
        HourglassCursor busy;
        // A search that answers false leaves the history and the column widths as they were. The
        // inner block ends the wait cursor before the grid is arranged.
        if (!TDeskScanModel::SearchItems(ItemSearchFieldCB->currentText(), text))
            return;
    }
    RememberSearchText(ItemSearchEd, text);
    const int n = DM->ClientDataSet8.FieldCount();
    // Wide columns are cut to 100 and narrower ones kept; with more than two columns the fixed
    // widths below then replace these.
    for (int c = 0; c < n; ++c)
        if (DBGrid5->columnWidth(c) > 100)
            DBGrid5->setColumnWidth(c, 100);
    if (n > 2)
        SetColumnWidths(DBGrid5, {50, 50, 200}, 100);
}

void TCheckIOForm::BitBtn5Click()
{
    const QString text = PatronSearchEd->currentText();
    if (text.isEmpty())
        return;
    {
        HourglassCursor busy;
        if (!TDeskScanModel::SearchBorrowers(PatronSearchFieldCB->currentText(), text))
            return;
    }
    RememberSearchText(PatronSearchEd, text);
    ClientDataSet &ds = DM->ClientDataSet9;
    for (int c = 0; c < ds.FieldCount(); ++c) {
        if (DBGrid6->columnWidth(c) > 100)
            DBGrid6->setColumnWidth(c, 100);
        // Set for every column on each search, so a column hidden for one result is shown again
        // when another result has a different field in its place.
        DBGrid6->setColumnHidden(c, ds.Def(c).name.compare(QLatin1String("DATE_ADDED"), Qt::CaseInsensitive) == 0);
    }
    if (ds.FieldCount() > 2) {
        DBGrid6->setColumnWidth(0, 80);
        DBGrid6->setColumnWidth(1, 200);
        DBGrid6->setColumnWidth(2, 80);
    }
}

void TCheckIOForm::BitBtn8Click()
{
    ClientDataSet &records = DM->ClientDataSet8;
    if (!records.Active() || records.IsEmpty()) {
        // With no record to choose from, the record number and the copies go together, so the
        // copies page does not show those of an earlier record.
        Session.I_Idno.clear();
        scan_->ForgetCopies();
        return;
    }
    // Choosing a record sets just its number and lists its copies; the item itself is shown once a
    // copy is chosen.
    Session.I_Idno = Text(records, QStringLiteral("IDNO"));
    ShowCopies();
    PageControl1->setCurrentIndex(CopiesPage);
    // A single copy leaves nothing to choose, so it is taken at once.
    if (DM->ClientDataSet7.RecordCount() == 1) {
        DM->ClientDataSet7.First();
        BitBtn9Click();
    }
}

void TCheckIOForm::BitBtn9Click()
{
    const TabCountTurn counts(this);
    ClientDataSet &copies = DM->ClientDataSet7;
    if (!copies.Active() || copies.IsEmpty())
        return;
    // Without this a kit shown before would still be flagged, and ShowScannedItem would show it in
    // place of the chosen copy.
    ClearKit();
    // Switched off before the item is shown, because ShowScannedItem would otherwise start
    // automatic processing for something picked by hand.
    AutoInOutCB->setChecked(false);
    TDeskScanModel::ReadItemById(Text(copies, QStringLiteral("ID")), CalibrationPageShown());
    ShowScannedItem();
    PageControl1->setCurrentIndex(ItemPage);
}

void TCheckIOForm::BitBtn7Click()
{
    const TabCountTurn counts(this);
    ClientDataSet &found = DM->ClientDataSet9;
    if (!found.Active() || found.IsEmpty())
        return;
    // As with a copy chosen by hand, this keeps ShowBorrower from starting the automatic timer.
    AutoInOutCB->setChecked(false);
    TDeskModel::ReadBorrowerRow(Text(found, QStringLiteral("BOR_IDNO")));
    PageControl2->setCurrentIndex(PatronPage);
    ShowBorrower(true);
    // ShowBorrower enables the button regardless; here it stays enabled only if the row gave a
    // borrower number.
    PrintBtn->setEnabled(!Session.B_Idno.isEmpty());
}

void TCheckIOForm::TurnLookupPage(bool lookup, bool main, QComboBox *field, QComboBox *text)
{
    if (lookup) {
        // With no search field selected the first one is taken, so a search can be typed straight
        // away. A page that is neither the lookup nor the main one leaves the focus alone.
        if (field->currentIndex() < 0 && field->count() > 0)
            field->setCurrentIndex(0);
        text->setFocus();
    } else if (main) {
        FocusBarcodeEdit();
    }
}

void TCheckIOForm::PageControl1Change(int index)
{
    TurnLookupPage(index == ItemLookupPage, index == ItemPage, ItemSearchFieldCB, ItemSearchEd);
}

void TCheckIOForm::PageControl2Change(int index)
{
    TurnLookupPage(index == PatronLookupPage, index == PatronPage, PatronSearchFieldCB, PatronSearchEd);
}
