// The checks and questions of the desk while a borrower or an item is shown. Showing calls each
// hook at its fixed point (checkio_scan.cpp); a hook that answers false drops the item (or, for
// the loaned-item handling, ends showing). Every question is asked before anything is written;
// the look-ups and the fixed return are the check-out model's (circulation/model/deskcheckout.h),
// and so are the override questions of a check-out.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "circulation/model/deskreads.h"
#include "circulation/model/loanwriter.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/db/dberror.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/sounds.h"

bool TCheckIOForm::WarningsOn() const { return !(AutoInOutCB->isChecked() && !DM->AutoWarning); }

// ---- when a borrower is shown ----------------------------------------------------------------------

bool TCheckIOForm::BorrowerWarnings(bool warningsBox)
{
    QStringList warnings = checkOut_->BorrowerWarningList(OverdueL->text());
    if (!WarningsOn())
        warnings.clear();
    if (warningsBox && !warnings.isEmpty()) {
        QString text = QStringLiteral("WARNINGS: ") + QString::number(warnings.size()) + QStringLiteral("\n\n");
        for (int i = 0; i < warnings.size(); ++i)
            text += QString::number(i + 1) + QStringLiteral(". ") + warnings[i] + QString(8, QLatin1Char(' ')) + QLatin1Char('\n');
        text += QLatin1Char('\n');
        PlayErrorSound();
        ShowMessage(MsgKind::Warning, text);
    }
    return warnings.isEmpty();
}

// ---- when an item is shown ----------------------------------------------------------------------------

bool TCheckIOForm::AskKitMember()
{
    const int page = ActivePage();
    return checkOut_->AskKitMember(page, ModeOn(page).KitQuestion());
}

bool TCheckIOForm::CheckServiceState() { return checkOut_->CheckServiceState(); }

bool TCheckIOForm::CheckFailedItem() { return checkOut_->CheckFailedItem(); }

bool TCheckIOForm::CheckItemLoanPeriod() { return checkOut_->CheckItemLoanPeriod(ActivePage()); }

bool TCheckIOForm::HandleLoanedItem()
{
    const int page = ActivePage();
    const QString code = Session.I_Barcode;
    const QString current = Session.B_Idno;
    // A kit marked out on the check-out page: its members still out were offered a fixed return.
    const bool kitOut = Session.I_IsBasket && Session.I_IsLoaned == QLatin1String("Y") && page == DeskCheckOut;
    QString holder;
    switch (checkOut_->HandleLoanedItem(page, holder)) {
    case TDeskModel::LoanedItem::Go:
        if (kitOut) {
            CopiesL->setText(QStringLiteral("1/1"));
            ItemStatusL->setText(QStringLiteral("Available"));
        }
        return true;
    case TDeskModel::LoanedItem::Drop:
        ClearItem();
        if (kitOut)
            ClearKit();
        FocusBarcodeEdit();
        return false;
    case TDeskModel::LoanedItem::Rescan:
        // The copy is back: scan it again as if it had just been read, then the borrower
        // stays the one at the desk.
        RescanCode(code);
        if (!current.isEmpty() && TDeskModel::ReadBorrowerRow(current))
            ShowBorrower(false);
        return false;
    case TDeskModel::LoanedItem::ShowHolder:
        NoLoansDisplay = AutoInOutCB->isChecked();
        ShowBorrower(false, true);
        NoLoansDisplay = false;
        return true;
    case TDeskModel::LoanedItem::ToCheckOut:
        SetWindowTag(BitBtn1, 0); // the item is kept on the way to the check-out page
        TopPg->setCurrentIndex(DeskCheckOut);
        UpdateDeskMode();
        return false;
    }
    return true;
}
