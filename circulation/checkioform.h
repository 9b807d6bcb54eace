#pragma once
// The circulation desk "Circulation": items and kits are checked out to borrowers, checked in,
// renewed and reserved, and tools go out to a technician for maintenance or calibration and come
// back. It is built for a barcode scanner: borrower cards, item, kit and technician labels are
// scanned into one box, the desk tells them apart, shows borrower and item, and processes.
//
// The window is spread over several files by concern:
//   checkioform.cpp      layout, modes, opening and closing, the common operations
//   checkio_scan.cpp     taking in a code, identifying it, showing borrower and item, lookups
//   checkio_checks.cpp   the checks and questions while a borrower or an item is shown
//   checkio_process.cpp  the process button (check out, reserve) and the reservations shown
//                        with an item
//   checkio_return.cpp   check-in ("Return", "Return All") and renewal
//   checkio_activity.cpp the activity tabs and the fine figures
//   checkio_service.cpp  the maintenance and calibration pages and steps
//   checkio_print.cpp    the receipt and the printed lists
//   deskmodes.cpp        what differs by mode, one object per mode (circulation/deskmode.h)
// The hooks below are called by showing and opening at fixed points; each file documents what its
// hooks do. What the desk is working on (mode, borrower, item, pending write) is its Session; what
// differs by mode is asked of the current mode object (Mode), to which the process button is
// forwarded. What the desk looks up, checks, asks and writes is done by its models without
// widgets (circulation/model/: deskmodel.h, deskscan.h, deskcheckout.h, deskcheckin.h,
// deskrenew.h, deskreserve.h, deskservice.h, deskactivity.h), which ask their questions through
// the window (deskoperator.h); the window passes in what its panels hold and shows the session.
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "circulation/deskmode.h"
#include "circulation/model/deskactivity.h"
#include "circulation/model/deskcheckin.h"
#include "circulation/model/deskcheckout.h"
#include "circulation/model/deskrenew.h"
#include "circulation/model/deskreserve.h"
#include "circulation/model/deskscan.h"
#include "circulation/model/deskservice.h"
#include "circulation/model/deskqueries.h"
#include "circulation/model/desksession.h"
#include "circulation/model/loanwriter.h"
#include "circulation/model/servicewriter.h"

class ClientDataSet;
class DbError;
class TAmountDelegate;
class DataSetTableModel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class ReportCursor;
class ReportSystem;
class TCertificateBoxes;
class TDatePicker;
class TServiceBoxes;

class TCheckIOForm : public QDialog {
    Q_OBJECT
public:
    explicit TCheckIOForm(QWidget *parent = nullptr);
    ~TCheckIOForm() override;

    // ---- the session: the mode (set by the opener), borrower, item and pending write ----------
    TDeskSession Session;
    // What the check-out and check-in do, on the session; their questions come to the window's
    // message boxes and dialogs.
    TCheckOutModel &CheckOutWork() const { return *checkOut_; }
    TCheckInModel &CheckInWork() const { return *checkIn_; }
    TRenewModel &RenewWork() const { return *renew_; }
    TReserveModel &ReserveWork() const { return *reserve_; }
    TServiceModel &ServiceWork() const { return *service_; }

    // ---- state of the view --------------------------------------------------------------------
    int ScanMode = 0; // 0 Timer, 1 ENTER key
    bool ShowNotesField = false;
    bool IsLoanMode = true;
    bool FIsReturnAll = false;
    int BeepCnt = 0;
    int LoanReport = 0;
    bool NoLoansDisplay = false;

    // ---- the modes ------------------------------------------------------------------------------
    // The mode the desk works in now: the service object on a service desk, else the loan mode of
    // the page shown.
    TDeskMode &Mode() const { return ModeOn(ActivePage()); }
    // The same for a top page (DeskCheckOut ... DeskReserve) as given.
    TDeskMode &ModeOn(int page) const;
    // The loan mode of a top page.
    TDeskMode &PageMode(int page) const;
    // "Technician" on a service desk, else the borrower word ("Borrower").
    QString WhoWord() const;

    // ---- common operations ------------------------------------------------------------------
    void UpdateDeskMode();
    void FillTransactionDates();
    int GetDuePeriod();
    void ClearItem();
    void ClearBorrower();
    void ClearKit();
    void FocusBarcodeEdit();
    void SetBarcodeText(const QString &text);
    void ClearBarcodeText();
    QString GetBarcodeText() const;
    // "Active Loans(3)": the caption up to its first "(" and the count; a negative count leaves
    // the caption alone.
    static void SetTabCount(QTabWidget *pages, int index, int count);
    QLineEdit *ActiveBarcodeEdit() const;
    int ActivePage() const;
    // The item pages whose tab shows (the maintenance and calibration pages hide outside their modes).
    bool CalibrationPageShown() const;
    QString StatusText() const;

    // ---- handlers -------------------------------------------------------------------------
    void FormShow();
    void FormClose();
    void FormResize();
    void TopPgChange();
    void BarcodeOutEdChange();
    // Takes in the code of the barcode box: at once, or after the codes still waiting their turn.
    void BarcodeTimerTimer();
    // Identifies a scanned code and shows what it names (the part of BarcodeTimerTimer that
    // reads the database, run again by Retry when the server was away).
    void ScanCode(const QString &code);
    void ScanCodeTurn(const QString &code);
    // BitBtn1, the action button: "Check Out", "Check In", "Renew", "Reserve" or "Process" by the mode.
    void BitBtn1Click();
    // A check-out or return whose outcome a lost server left unknown (the session's Unconfirmed)
    // is read back before the next scan (code) or process (no code) does anything: written, it
    // is shown done where its item still shows, or said in words; not written, it is said so,
    // unless the process button of its item writes it now. True when the action was about that
    // item and is done by showing it (nothing is written twice).
    bool SettleUnconfirmedWrite(const QString &code);
    // BitBtn3 "Clear".
    void BitBtn3Click();
    // BitBtn4 "Options": the scan mode and the notes field.
    void BitBtn4Click();
    // BitBtn16 "Web Help", the page of the mode.
    void BitBtn16Click();
    void AutoInOutCBClick();
    void RenewDaysEdChange();
    // Timer3 (100 ms, one shot): with "Auto Processing" on, presses BitBtn1 after a scan.
    void Timer3Timer();
    // PageControl1, the item pages ("Item", "Details", "Lookup", "Copies", ...).
    void PageControl1Change(int index);
    // PageControl2, the borrower pages (borrower, "Details", "Lookup").
    void PageControl2Change(int index);
    void BitBtn2Click(); // item "Search"
    void BitBtn5Click(); // borrower "Search"
    // The "Select" buttons: BitBtn8 of the item "Lookup" page, BitBtn9 of "Copies", BitBtn7 of the borrower "Lookup".
    void BitBtn8Click(); // choose a record
    void BitBtn9Click(); // choose a copy
    void BitBtn7Click(); // choose a borrower
    // DBGrid5, the item "Lookup" grid: a double click is "Select".
    void DBGrid5DblClick() { BitBtn8Click(); }
    // DBGrid1, the "Copies" grid: a double click is "Select".
    void DBGrid1DblClick() { BitBtn9Click(); }
    // DBGrid6, the borrower "Lookup" grid: a double click is "Select".
    void DBGrid6DblClick() { BitBtn7Click(); }

    // ---- scanning and showing (checkio_scan.cpp) --------------------------------------------
    bool FindBorrowerByBarcode(const QString &code);
    enum class KitScan { NotAKit, Found, Cancelled };
    KitScan FindKitByBarcode(const QString &code);
    void ItemSelect(const DeskQuery &where);
    // The desk's own scan of a code (a copy back after a fixed return, a loan chosen in the list,
    // an item read again): written into the box without starting the timer, then processed.
    void RescanCode(const QString &code);
    // The shown copy or kit read again as a scan of it does, after its check-out was refused or
    // a question answered No: what the screen shows is what the database holds now.
    void ReadShownItemAgain();
    // A database error of a scan or the process button: a lost connection, and a column renamed
    // by another program, go on to the action (RunDeskAction); anything else is shown.
    static void TellDbError(const DbError &e);
    // A scan, the process button or a lookup: a lost server is said with Retry (work runs again);
    // a column another program renamed under the open desk is said in words ("reopen the desk"),
    // the column names are read again and nothing half shown is left.
    void RunDeskAction(const std::function<void()> &work);
    // The borrower read into the data module's first dataset comes to the desk; with
    // holdsShownCopy they were found, in this same turn, as the holder of the shown copy's open loan.
    void ShowBorrower(bool warningsBox, bool holdsShownCopy = false);
    void ShowScannedItem();
    void SetLoanedFlag(const QString &value);
    // The shown record's copies; with countFree, QtyAvail is counted from the same rows instead
    // of by a query of its own.
    void ShowCopies(bool countFree = false);
    // The copies' count, and with countFree the free ones counted from the list (QtyAvail).
    void ShowCopyCounts(bool countFree);
    // After a write: the copies it wrote show their new flag (the list is read when it holds
    // another record's copies).
    void ShowWrittenCopies();
    void ShowItemPicture();
    void ShowItemDetails();
    void PrefillLoanExtraFields();
    void ShowLoanExtraFields();
    void RestartTimer3();
    // The picture fetches still running (tests wait for them).
    int PictureFetches() const { return pictureFetches_; }

    // ---- hooks of the checks (checkio_checks.cpp) -------------------------------------------
    // Collects and shows the borrower warnings; true when none is left (automatic processing may
    // then start).
    bool BorrowerWarnings(bool warningsBox);
    // Questions while an item is shown; each answers false to drop the item.
    bool AskKitMember();
    bool CheckServiceState();
    bool CheckFailedItem();
    bool CheckItemLoanPeriod();
    // The loaned-item handling; false ends showing (the item was dropped, or the page changed).
    bool HandleLoanedItem();
    // Warnings run unless "Auto Processing" is on while warnings are off for it.
    bool WarningsOn() const;

    // ---- hooks of the activity tabs (checkio_activity.cpp) ----------------------------------
    // Fills a dataset, showing the database's error instead of passing it on; a column renamed by
    // another program, and inside a desk action a lost connection, go on to the action
    // (RunDeskAction, ShowAfterWrite).
    bool ReadOrTell(const std::function<void()> &fill);
    // afterWrite: after the desk's own check-out or check-in, whose loans (the session's Written)
    // change the overdue count without asking the engine.
    void RefreshActiveLoans(bool afterWrite = false);
    void RefreshLoanHistory();
    void RefreshFines();
    void RefreshBorrowerReservations();
    void RefreshItemReservations();
    // A tab not in view is not read: it is marked to be read when shown, and its caption's count
    // (with those of the other tabs marked in the same turn) comes from one statement.
    bool ReadWhenShown(int tab);
    void CountTabsNotShown();
    // The tab is shown (or read for its print button).
    bool InView(int tab) const;
    // Marks a tab not in view to be read when shown, its caption's count left as it is.
    void MarkToRead(int tab);
    // The count in a tab's caption ("Loan History(12)": 12), -1 when it shows none.
    static int TabCountOf(const QTabWidget *pages, int index);
    // After a write: a tab not in view counts the rows the write added and is read when shown;
    // false when it is in view or its count is not known (it is read then).
    bool ShowWrittenCount(int tab, int added);
    // The history and the fines after a check-out or check-in, from what it wrote (the session's
    // Written): the balance and the counts without a read, the list in view read again.
    void ShowWrittenHistory();
    void ShowWrittenFines();
    void BottomPgChange(int index);
    // A tab marked to be read when shown is read now (its print button prints what it shows).
    void ReadTabIfMarked(int tab);
    // Holds the counting of the tabs not in view to the end of a turn's refreshes.
    class TabCountTurn {
    public:
        explicit TabCountTurn(TCheckIOForm *form);
        ~TabCountTurn();
        TabCountTurn(const TabCountTurn &) = delete;
        TabCountTurn &operator=(const TabCountTurn &) = delete;
        // Ends the turn where its errors go to the caller (a column gone is told as by a read).
        void Finish();

    private:
        TCheckIOForm *form_;
        bool finished_ = false;
    };
    void ShowFineTotals();
    void RecalcNewFines();
    void ReloadBalance();
    // The balance read again from the fines (PastDue, B_Due) and shown.
    void ReadBalance();
    void OverdueCBClick();
    // Filters the active loans to those due before today while "Overdue" is checked.
    void ApplyOverdueFilter();
    void PayBtnClick();
    void AddFineBtnClick();
    void BitBtn10Click(); // "Edit Borrower"
    // Stores a fine or payment of the selected borrower; false when it could not be stored (the
    // data module showed the error).
    bool SaveDeskFine(const QString &what, bool isFine, const QString &note, double amount);

    // ---- the process button (checkio_process.cpp) -------------------------------------------
    void ShowItemReservations(bool copiesCounted = false);
    // The shown item's live reservations counted (NoReserved, QtyAvail) and shown with the
    // waiting time; with copiesCounted, QtyAvail was counted from the copies just shown.
    void CountItemReservations(bool copiesCounted = false);
    // The reservations and the waiting time as the session holds them.
    void ShowReservationFigures();
    // The status line while no item is shown: ready, or the mode once a borrower is shown.
    QString IdleStatus() const;
    // What a check-out (the check-out model's, TCheckOutMode::Process) came to: the copy shown
    // again as it is now, or the desk refreshed after the write.
    void ShowCheckOut(TCheckOutModel::Outcome outcome);
    // What the transaction panel holds for a check-out or a return.
    TCheckOutEntry CheckOutEntry() const;
    TReturnEntry ReturnEntry() const;
    // The ending of every processed check-out or check-in.
    void FinishTransaction();
    // What a check-out or check-in wrote shown, a lost server told with Retry, which shows it
    // again (never writes again): the first read after a server restart may come only here.
    void ShowAfterWrite(const std::function<void()> &show);

    // ---- service (checkio_service.cpp) ------------------------------------------------------
    // What the shown service page (maintenance or calibration) holds, as the technician or the
    // service data dialog filled it; a calibration with its certificate.
    ServiceEntry ShownServiceEntry() const;
    // The pick lists of the service data dialog: the statuses stored so far in the history and
    // the maintenance types other than "CALIBRATION" (read on opening in a check-in mode).
    QStringList ServiceStatusList, MaintTypeList;
    bool IsCalibrationMode() const { return Session.IsCalibration(); }
    bool IsServiceCheckIn() const { return Session.IsServiceCheckIn(); }
    // A chosen service loan turns a service check-out desk into its check-in desk.
    void SwitchToServiceCheckIn();

    // Reserve page: writes the reservation of the shown copy or kit (the reserve model), then
    // shows both reservation tabs again (ShowReservation).
    void ReserveBtnClick();
    void ShowReservation(TReserveModel::Outcome outcome);
    // What the reservation panel holds.
    TReservationEntry ReservationEntry() const;

    // ---- check-in and renewal (checkio_return.cpp) ----------------------------------------------
    // The process button on the check-in page (TCheckInMode::Process, the check-in model's
    // return of the copy, the kit or every loan of the list): before it, and what it came to,
    // the desk refreshed after it.
    void BeginCheckIn();
    void ShowCheckIn(TCheckInModel::Outcome outcome);
    // The dates of the loan just returned, in the transaction panel.
    void ShowReturnedLoanDates(const ReturnedLoan &loan);
    // The reservation dialog after a return, when someone else is next in line.
    void HandOverReservation(const ReservationHandOver &handOver, const QString &idno, const QString &title,
                             const QString &kitId);
    void ReturnBtnClick(bool all); // "Return", "Return All"
    void DBGrid2DblClick();        // choose an active loan
    void Renew1BtnClick(bool all); // "Renew", "Renew All"
    // The renew page's process button ("Renew", "Renew All": all): the renew model's renewal,
    // then ShowRenewal.
    void RenewBtnClick(bool all = false);
    void ShowRenewal(const TRenewal &renewal);
    // What the renewal panel holds.
    TRenewEntry RenewEntry() const;
    // The text of a column of the current row ("" when the row lacks it); a column named in the
    // options only when set and not "NONE".
    static QString ColumnText(ClientDataSet &ds, const QString &column);
    static QString OptionColumnText(ClientDataSet &ds, const QString &column);

    // ---- printing (checkio_print.cpp) ------------------------------------------------------------
    // Each asks "Output Options" with the preview chosen and prints its document.
    void PrintBtnClick(); // "Print Receipt"
    // "Print" under "Active Loans" (LoanReport 0) or "Loan History" (1), by the tab shown.
    void PrtBtnClick();
    void Prt2BtnClick(); // "Print" under "Fines / Payments"
    void Prt3BtnClick(); // "Print" under "Reservation - Borrower"
    // The documents, written through the cursor; false abandons the run.
    bool RvSystem1Print(ReportCursor &cursor, ReportSystem &system); // the receipt
    bool RvSystem2Print(ReportCursor &cursor, ReportSystem &system); // current loans or history
    bool RvSystem3Print(ReportCursor &cursor, ReportSystem &system); // fines and payments
    bool RvSystem4Print(ReportCursor &cursor, ReportSystem &system); // reservations

    // ---- hooks of the service modes (checkio_service.cpp) ------------------------------------
    void PrepareServicePages();    // opening, step 19 and the service captions
    void ShowCertificate();        // the certificate picture of the shown copy
    void ClearServicePages();
    void RestartMaintCaliTimer();
    void MaintCaliTimerTimer();
    // "Select Certificate File" and the double click on the certificate (opens only an existing
    // local file).
    void Link1BtnClick();
    // Link1Img, the certificate's picture on the Calibration page.
    void Link1ImgDblClick();

    // ---- controls ------------------------------------------------------------------------------
    QStatusBar *StatusBar1;
    QLabel *StatusPanel;
    QTabWidget *TopPg;
    QLineEdit *BarcodeOutEd, *BarcodeInEd, *BarcodeRenewEd, *BarcodeResEd;
    QPushButton *BitBtn6; // "Close"

    QGroupBox *GroupBox2; // "Borrower"
    QTabWidget *PageControl2;
    QLabel *PatronNameL, *PatronBarcodeL, *PatronPhoneL, *PatronTypeL, *PatronExtraL, *PatronStatusL;
    QLabel *LoansL, *OverdueL, *ReservedL, *PatronImg;
    QWidget *FinesPanel;
    QLabel *FinesDueCaptionL, *FinesDueL;
    QPushButton *PayBtn;
    QGroupBox *GroupBox4; // "Fields Saved in Loan Transactions: "
    QLabel *Extra1L, *Extra2L;
    QWidget *PatronUsr1Ed, *PatronUsr2Ed; // a line edit, or a combo box over "extra1.txt"/"extra2.txt"
    QPlainTextEdit *PatronMemo;
    QWidget *FinesPanel2;
    QLabel *PastDueCaptionL, *PastDueL, *NewFineCaptionL, *NewFineL;
    QPushButton *PayBtn2, *AddFineBtn, *BitBtn10; // "Pay Now", "Add Fine", "Edit Borrower"
    QComboBox *PatronSearchFieldCB, *PatronSearchEd;
    QPushButton *BitBtn5, *BitBtn7;
    QTableView *DBGrid6;

    QGroupBox *GroupBox1; // "Item"
    QTabWidget *PageControl1;
    QLabel *ItemTitleL, *ItemBarcodeL, *ItemTypeL, *AuthorL, *CallL, *ItemExtraL, *ItemStatusL;
    QLabel *CopiesCaptionL, *CopiesL, *ReservationsL, *ItemImg;
    QGroupBox *GroupBox3; // transaction
    QLabel *LoanDateL, *ReturnDateL, *LoanNotesL;
    TDatePicker *LoanDateDP, *DueDateDP, *ReturnDateDP;
    QLineEdit *LoanTimeEd, *DueTimeEd, *ReturnTimeEd, *LoanNotesEd;
    QGroupBox *GroupBox5; // renewal
    QLineEdit *DueDateEd, *NewDueDateEd;
    QSpinBox *RenewDaysEd; // with its up-down (UpDown1)
    QGroupBox *GroupBox6; // reservation
    TDatePicker *ResOnDP;
    QSpinBox *ResForEd; // with UpDown2
    QLineEdit *ResWaitEd, *ResNotesEd;
    QPlainTextEdit *ItemMemo;
    QComboBox *ItemSearchFieldCB, *ItemSearchEd;
    QPushButton *BitBtn2, *BitBtn8, *BitBtn9;
    QTableView *DBGrid5, *DBGrid1;
    QWidget *MaintPg, *CaliPg;
    TServiceBoxes *MaintBoxes, *CaliBoxes;
    QTabWidget *CaliPages; // "Calibration Data", "Calibration Certificate"
    TCertificateBoxes *CertBoxes;
    QLabel *CertImg;      // the certificate's picture (CertBoxes')
    QPushButton *CertBtn; // "Select Certificate File" (CertBoxes')

    QPushButton *BitBtn1; // process
    QCheckBox *AutoInOutCB;
    QPushButton *BitBtn3, *PrintBtn, *BitBtn4, *BitBtn16;

    QSplitter *Splitter1;
    QTabWidget *BottomPg;
    QTableView *DBGrid2, *DBGrid3, *DBGrid4, *DBGrid7, *DBGrid8;
    QPushButton *Renew1Btn, *RenewBtn, *ReturnBtn, *ReturnAllBtn, *PrtBtn, *PrtHistoryBtn, *Prt2Btn, *Prt3Btn;
    QCheckBox *OverdueCB;

    QTimer *BarcodeTimer, *Timer3, *MaintCaliTimer;

    // Page indexes.
    enum { ItemPage = 0, ItemDetailsPage, ItemLookupPage, CopiesPage, MaintenancePage, CalibrationPage };
    enum { PatronPage = 0, PatronDetailsPage, PatronLookupPage };
    enum { ActiveLoansTab = 0, LoanHistoryTab, FinesTab, BorrowerReservationsTab, ItemReservationsTab };

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void BuildLayout();
    QWidget *BuildBorrowerGroup();
    QWidget *BuildItemGroup();
    QWidget *BuildButtons();
    QWidget *BuildActivityTabs();
    void SetExtraEditText(QWidget *box, const QString &text);
    QString ExtraEditText(QWidget *box) const;
    QWidget *ExtraBoxFromFile(QWidget *edit, const QString &file);
    void ApplyScanMode();
    // Closing: the codes still waiting their turn are listed as not processed, and a write whose
    // outcome is not known is read back and said (or said to be unknown).
    void TellWhatIsLeft();
    // A code taken in now would overtake one still being shown or processed (automatic
    // processing pending or running, a scan or an action under way).
    bool ScanMustWait() const;
    // The codes that waited, in the order they came, as far as each lets the next one in.
    void TakeWaitingScans();
    // Identifies the code of the barcode box (the program's own rescans come here directly).
    void ScanBoxCode();
    // A lookup page turned to: its field chosen and its text focused; the main page focuses the
    // barcode box.
    void TurnLookupPage(bool lookup, bool main, QComboBox *field, QComboBox *text);
    void ShowFetchedPicture(int request, const QByteArray &bytes);
    // Runs one of the desk's report systems: its document to the preview, or where "Output
    // Options" sends it.
    void RunDeskReport(bool (TCheckIOForm::*print)(ReportCursor &, ReportSystem &));

    bool shown_ = false;
    // A desk action runs: one started inside it (a page changed by the process) is part of it.
    bool inDeskAction_ = false;
    bool closed_ = false;
    bool autoProcessing_ = false; // Timer3 pressed BitBtn1 and its action runs
    QStringList waitingScans_;    // codes scanned while an earlier one was on its way
    int pictureRequest_ = 0;
    int pictureFetches_ = 0;
    DataSetTableModel *models_[8] = {};
    TAmountDelegate *fineDelegate_ = nullptr;
    TAmountDelegate *amountDelegate_ = nullptr;
    // The row "Edit Borrower" edits: a dataset of its own, so no grid of the desk is refilled.
    std::unique_ptr<ClientDataSet> editBorrower_;
    QList<int> tabsToRead_;  // tabs to read when shown
    QList<int> tabsToCount_; // tabs whose captions wait for the turn's count
    int tabCountTurns_ = 0;
    bool overdueToCount_ = false; // the overdue loans counted with the turn's tabs
    int readingTab_ = -1;    // a tab read while not in view (ReadTabIfMarked)
    // The operator of the modes' models (the window's boxes and dialogs), and the models.
    std::unique_ptr<TDeskOperator> operator_;
    std::unique_ptr<TCheckOutModel> checkOut_;
    std::unique_ptr<TCheckInModel> checkIn_;
    std::unique_ptr<TRenewModel> renew_;
    std::unique_ptr<TReserveModel> reserve_;
    std::unique_ptr<TServiceModel> service_;
    std::unique_ptr<TDeskScanModel> scan_;
    std::unique_ptr<TDeskActivityModel> activity_;
    // The loan modes by page, and the two service modes.
    std::unique_ptr<TDeskMode> pageModes_[4];
    std::unique_ptr<TDeskMode> maintenance_, calibration_;
};
