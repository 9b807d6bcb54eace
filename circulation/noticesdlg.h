#pragma once
// "Print Notices": overdue, reminder, fine and reservation notices on paper. The loans window
// hands over the records behind the notices and their kind; the dialog shows the template's text
// for editing and the borrowers in a check list, and "Print" expands the text for every checked
// borrower and sends the notices, each on its own pages, to the printer, the preview or a PDF.
#include <QDialog>
#include <QList>
#include <QStringList>

#include "core/datamodule/datamod.h"

class ClientDataSet;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class ReportCursor;
class ReportSystem;

class TNoticesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNoticesDlg(QWidget *parent = nullptr);

    // Set by the opener before exec.
    ClientDataSet *ADataSet = nullptr;
    bool SendAll = false;
    TLoanMode LoanMode = lmNone;
    TFineMode FineMode = fmAll;
    bool IsReservation = false;
    bool IsFine = false;
    bool IsFineSummary = false;

    QPlainTextEdit *Memo1;
    QTreeWidget *ListView1;
    QPushButton *BitBtn1; // "Print"
    QPushButton *Button1; // "Select All"
    QPushButton *Button2; // "Unselect All"
    QPushButton *CloseBtn;

    // Caption, template and rows (run when the dialog is first shown).
    void FormShow();
    // BitBtn1 "Print": the notices of the checked borrowers.
    void BitBtn1Click();
    // Button1 "Select All".
    void Button1Click();
    // Button2 "Unselect All".
    void Button2Click();

    // The notices of the checked rows, in list order, each expanded for its borrower.
    QList<QStringList> CheckedNotices() const;
    // Writes the checked rows' notices (the print system's page content).
    bool RvSystem1Print(ReportCursor &cursor, ReportSystem &system);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetAllChecked(bool checked);
    bool shown_ = false;
};
