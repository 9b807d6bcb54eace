#pragma once
// The loans window "LOANS Database": loans, old loans, fines and payments, and reservations, each
// as a plain list or (loans, reservations, fines) as a managed one with its own search tab, one
// page of rows at a time with the borrower of the current row beside it (details, picture and
// the four activity tabs). It is the table window with the parts of it this window carries
// (search, advanced and saved searches, paging, sorting, default sort, record view, export,
// report and label lists), its own query builder (loansquery.h), column layout and side panes.
#include <QHash>
#include <QMap>
#include <functional>
#include <memory>

#include "circulation/model/loansquery.h"
#include "tablewindow/tablewindow.h"

class ClientDataSet;
class QCheckBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QSpinBox;
class TAmountDelegate;
class TRecordButtons;
class TMoveRun;
class TBorrowerActivityTabs;
class TDatePicker;
class TRadioGroup;
struct TChildModes;

// Keys of the loans window's own tabs.
namespace loantabs {
inline constexpr const char *ManageLoans = "ManageLoans";
inline constexpr const char *ManageReservations = "ManageReservations";
inline constexpr const char *ManageFines = "ManageFines";
inline constexpr const char *BorrowerDetails = "BorrowerDetails";
inline constexpr const char *MoveLoans = "MoveLoans";
} // namespace loantabs

class TLoansForm : public TTableWindow {
    Q_OBJECT
public:
    explicit TLoansForm(TLoansMode mode, QWidget *parent = nullptr);
    ~TLoansForm() override;

    // The mode the opener's flags ask for (at most one is set; none is the plain loans list).
    static TLoansMode ModeOf(const TChildModes &modes);
    // The table window's values of a mode.
    static TTableSettings LoansSettings(TLoansMode mode);

    // ---- the mode ------------------------------------------------------------------------------
    const TLoansMode Mode;
    bool IsOldLoans = false, IsFines = false, IsReservations = false, IsManageLoans = false,
         IsManageReservations = false, IsManageFines = false;
    QString DbName;                  // "LOAN", "OLD_LOANS", "FINES" or "RESERVE"
    bool ListOrphanRecords = false;  // plain loans: loans whose borrower or record is gone show too
    bool FineSummary = false;        // manage fines: one row per borrower
    // While the window is being set up the Show choices do not refresh.
    bool SettingUp = true;

    // ---- the manage tabs -------------------------------------------------------------------------
    TRadioGroup *ShowRG = nullptr;      // "All", "Outstanding", "Overdue", "All Loaned Out"
    QComboBox *ShowRG1 = nullptr;       // the same with "In Maintenance", "In Calibration"
    QLabel *ShowLabel = nullptr;        // "Show :" beside ShowRG1
    QLineEdit *BorNameEd = nullptr, *BorBarcodeEd = nullptr, *ItemNameEd = nullptr, *ItemBarcodeEd = nullptr;
    QLabel *DaysLabel = nullptr;        // "Loaned : ", "Due in : ", "Overdue by : "
    QSpinBox *DaysEd = nullptr;         // 0 to 999
    QComboBox *OverdueByCB = nullptr;   // "More than", "Less than"
    QPushButton *LoanSearchBtn = nullptr, *LoanClearBtn = nullptr;

    TRadioGroup *ResShowRG = nullptr;   // "All", "Active", "Not Active"
    QComboBox *ResDateCB = nullptr;     // "ALL", "Less Than", "Equal To", "Greater Than"
    TDatePicker *ResDateDP = nullptr;
    QLineEdit *ResBorNameEd = nullptr, *ResBorBarcodeEd = nullptr, *ResItemNameEd = nullptr;
    QPushButton *ResSearchBtn = nullptr, *ResClearBtn = nullptr;

    TRadioGroup *FineShowRG = nullptr;  // "Fines and Payments", "Fines", "Payments"
    QComboBox *FineDateCB = nullptr;
    TDatePicker *FineDateDP = nullptr;
    QLineEdit *FineBorNameEd = nullptr, *FineBorBarcodeEd = nullptr;
    QPushButton *FineSearchBtn = nullptr, *FineClearBtn = nullptr;
    QCheckBox *FineSummaryCB = nullptr; // "Display Fine Summary"

    // ---- the right pane ----------------------------------------------------------------------------
    QLabel *PatronLabel = nullptr, *PBarcodeLabel = nullptr, *PatronImg = nullptr;
    QComboBox *ViewTemplate2CB = nullptr; // "DEFAULT" and the view templates of BORROWERS
    QTextBrowser *WebBrowser2 = nullptr;  // Borrower Details
    TUnicodeWebBrowser *UnicodeWebBrowser2 = nullptr;
    QLabel *IBarcodeLabel = nullptr, *TitleLabel = nullptr;
    QWidget *PayPanel = nullptr;
    QLabel *Label39 = nullptr, *PastDueLabel = nullptr, *Label40 = nullptr, *NewFineLabel = nullptr;
    // Check In / Renew of the current loan (manage loans only).
    QWidget *CheckinPanel = nullptr;
    QLineEdit *DueDateEd = nullptr;    // "Due Date:", read-only
    QPushButton *BitBtn18 = nullptr;   // "Check In"
    QSpinBox *RenewDaysEd = nullptr;   // "Extra Days:", 1 to 100
    QLineEdit *NewDueDateEd = nullptr; // "New Due Date:", read-only
    QPushButton *Renew1Btn = nullptr;  // "Renew"
    QListWidget *ActionLB = nullptr;
    QPushButton *BitBtn35 = nullptr;      // "Execute"
    // The actions of ActionLB by their line's text; a line without one does nothing.
    QMap<QString, std::function<void()>> Actions;

    // ---- notices and fines (loansform_fines.cpp) ------------------------------------------------------
    // "Notices : " of a manage tab: "Email All", "Email One", "Print All", "Print One".
    struct TNoticeButtons {
        QPushButton *EmailAll = nullptr, *EmailOne = nullptr, *PrintAll = nullptr, *PrintOne = nullptr;
    };
    TNoticeButtons LoanNotices;  // BitBtn13, BitBtn14, BitBtn15, BitBtn16
    TNoticeButtons ResNotices;   // BitBtn21, BitBtn9, BitBtn25, BitBtn27
    TNoticeButtons FineNotices;  // BitBtn30, BitBtn32, BitBtn31, BitBtn33
    // Runs a notice dialog (TEmailDlg3 or TNoticesDlg) made and filled by the window; modal by
    // default. Tests record the dialog here instead.
    std::function<void(QDialog &)> RunNoticeDialog;
    // A notice for the current borrower (all false) or for every row shown, by e-mail or print.
    void NoticeClick(bool email, bool all);
    void Pay1BtnClick();         // "Pay Fine"
    void AddFineBtnClick();      // "Add Fine"
    // The open loans of every borrower with the fine each runs up so far (the summary's future
    // fines), read again; the sums by borrower kept.
    void PrepareFutureFines();
    // FUTURE_FINES of every summary row from the work set, in the grid's rows only.
    void FillFutureFines();
    // The work set of PrepareFutureFines (never written back).
    const ClientDataSet *FutureFinesWorkSet() const { return futureLoans_.get(); }

    // ---- under the grid ------------------------------------------------------------------------------
    TBorrowerActivityTabs *ActivityTabs = nullptr;
    TRecordButtons *RecordButtons = nullptr;     // "Edit" (BitBtn4) and "Delete" (BitBtn5)

    // ---- the Move Loans tab (plain and old loans) ------------------------------------------------------
    QLabel *MoveLoansLabel = nullptr;
    QPushButton *BitBtn11 = nullptr; // the current row
    QPushButton *BitBtn34 = nullptr; // every row shown
    // Tests set hooks of a move's run here (its RowDone).
    std::function<void(TMoveRun &)> PrepareMoveRun;
    // The moves' two tables: LOAN to OLD_LOANS, the other way in old-loans mode.
    QString MoveSource() const;
    QString MoveDestination() const;

    // ---- the query ---------------------------------------------------------------------------------
    TLoansQueryInput QueryInput() const;
    const TLoansQuery &LastQuery() const { return lastQuery_; }
    // The text of a column in this mode's query (the advanced search, the sorts).
    QString SqlColumn(const QString &field) const override;
    QString BuildQuery() override;
    QString CountQuery() const override;

    // ---- handlers ------------------------------------------------------------------------------------
    void ShowRGClick();          // a Show entry of the manage loans tab
    void ManageSearchClick();    // the manage tabs' "Search": page 1 and refresh
    void LoanClearClick();       // the manage loans tab's "Clear"
    void ResClearClick();
    void FineClearClick();
    void FineSummaryCBClick();   // detail and summary
    void ShowBorrowerDetails();  // Borrower Details for the current row
    void ShowRecordView();       // the record view of the current row
    void BitBtn35Click();        // "Execute" (and a double click on ActionLB)
    void BitBtn4Click();         // "Edit": the record editor on the current row
    void BitBtn5Click();         // "Delete" the current row
    void BitBtn11Click();        // Move Loan
    void BitBtn34Click();        // Move ALL Loans
    void EditBorrowerClick();    // the action list's "Edit Borrower"
    void BitBtn18Click();        // "Check In" the current loan
    void Renew1BtnClick();       // "Renew": the current loan due on "New Due Date:"
    void RenewDaysEdChange();    // "New Due Date:" from "Due Date:" and the extra days
    // Check In and Renew for the current row (every row change).
    void SetCheckinState(bool hasRow);
    // The current row's BOR_IDNO; "" without one.
    QString CurrentBorrower() const;

protected:
    void SetColumnWidths() override;
    void ShowInstance() override;
    void SidePanes(bool hasRow) override;
    void done(int result) override;

private:
    void BuildManageLoansTab();
    void BuildManageReservationsTab();
    void BuildManageFinesTab();
    void BuildBorrowerDetailsTab();
    void BuildMiscTab();
    void BuildMoveLoansTab();
    void BuildCheckinPanel(QWidget *owner);
    void SetUpRecordActions();
    void SetUpFineAndNoticeActions();
    // The tab's "Notices : " group at the right of its search boxes.
    void AddNoticeButtons(QGridLayout *grid, QWidget *owner, TNoticeButtons &buttons, const QStringList &names);
    // After a fine or payment: the fines tab, the page again and the borrower's row.
    void RefreshAtBorrower(const QString &borIdno);
    void HideColumns();
    TLoanShow LoanShow() const;

    TLoansNames names_;
    TLoansQuery lastQuery_;
    TAmountDelegate *amountDelegate_ = nullptr;
    bool showList_ = false; // ShowRG1 stands for ShowRG (a maintenance and calibration system)
    std::unique_ptr<ClientDataSet> borrowerRow_; // the row "Edit Borrower" edits
    std::unique_ptr<ClientDataSet> futureLoans_; // the summary's future fines work set
    QHash<QString, qint64> futureCents_;         // its fines summed by BOR_IDNO, in cents
};

// Registers the loans window's opener (RegisterCirculationWindows calls it).
void RegisterLoansForm();
