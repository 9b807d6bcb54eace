/*
 * Gives the window registry a factory for each circulation window. Registering creates no form: a
 * factory builds one when it is called, with the owner as parent, and copies the requested modes
 * into it before handing it back. The loans window is registered by its own function at the end.
 */
#include "circulation/registerwindows.h"

#include <QComboBox>
#include <QLineEdit>

#include "circulation/checkioform.h"
#include "circulation/loanrulefieldsform.h"
#include "circulation/loansform.h"
#include "circulation/maincaliform.h"
#include "circulation/ruleforms.h"
#include "core/widgets/childwindows.h"

namespace {

// A name that is not among the values gives an empty text.
QString Value(const TChildModes &modes, const char *name) { return modes.Values.value(QLatin1String(name)).toString(); }

} // namespace

void RegisterCirculationWindows()
{
    RegisterChildWindow(ChildWindow::TCheckIOForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TCheckIOForm(owner);
        // The modes are set after construction, so the form's constructor cannot depend on them;
        // they are in place before the caller shows the form.
        form->Session.InitOp = modes.InitOp;
        form->Session.IsInOut = modes.IsInOut;
        return form;
    });
    RegisterChildWindow(ChildWindow::TMainCaliForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        // Here the kind goes in through the constructor, so it is known while the form is being
        // built.
        return new TMainCaliForm(modes.IsCalibration, owner);
    });
    RegisterChildWindow(ChildWindow::TLoanRuleFieldsForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TLoanRuleFieldsForm(owner);
        form->ItemField = modes.ItemField;
        form->PatronField = modes.PatronField;
        // An empty caption keeps the title the form gave itself.
        if (!modes.Caption.isEmpty())
            form->setWindowTitle(modes.Caption);
        return form;
    });
    RegisterChildWindow(ChildWindow::TLoanRuleForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TLoanRuleForm(owner);
        form->ItemField = modes.ItemField;
        form->PatronField = modes.PatronField;
        form->ItemValue = modes.ItemValue;
        form->PatronValue = modes.PatronValue;
        // The boxes are only touched when a value was passed, so a missing one leaves the form's
        // own initial text. A value that is present but empty does clear the box.
        if (modes.Values.contains(QStringLiteral("LoanPeriodEd")))
            form->LoanPeriodEd->setText(Value(modes, "LoanPeriodEd"));
        if (modes.Values.contains(QStringLiteral("QtyLimitEd")))
            form->QtyLimitEd->setText(Value(modes, "QtyLimitEd"));
        return form;
    });
    RegisterChildWindow(ChildWindow::TFineRuleForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TFineRuleForm(owner);
        form->ItemField = modes.ItemField;
        form->PatronField = modes.PatronField;
        // Unlike the loan rule above, these texts are set without a test, so a missing value gives
        // an empty text.
        form->ItemValueCB->setEditText(Value(modes, "ItemValueCB"));
        form->PatronValueCB->setEditText(Value(modes, "PatronValueCB"));
        form->FineEd->setText(Value(modes, "FineEd"));
        return form;
    });
    RegisterLoansForm();
}
