/*
 * Fits the shared borrower window to the BORROWERS_OLD table, where rows can be edited, deleted or
 * moved but not added. The settings and texts are built first and passed to the base class, after
 * which the constructor adjusts the modules that are present. The texts begin as a copy of the new
 * borrowers window's and are then overridden one by one, so whatever is not assigned here follows
 * that window.
 */
#include "borrowers/patronsoldform.h"

#include <QPushButton>

#include "borrowers/borrowermove.h"
#include "core/datamodule/datamod.h"
#include "core/values/names.h"
#include "core/widgets/childwindows.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/movetab.h"
#include "tablewindow/recordbuttons.h"
#include "tablewindow/replacemodule.h"
#include "borrowers/patronsnewform.h"

TPatronsOldForm::TPatronsOldForm(QWidget *parent) : TBorrowerTableWindow(OldPatronsSettings(), OldPatronsTexts(), parent)
{
    setObjectName(QStringLiteral("PatronsOldForm"));
    // The key the borrower had among the active borrowers is as narrow as the key.
    NarrowColumns << QLatin1String(names::BorIdno);
    // Adding is switched off in two places: the button here and quick add in OldPatronsSettings.
    // Both have to change together if old borrowers are ever to be added by hand.
    if (auto *buttons = Module<TRecordButtons>())
        buttons->HasAdd = false;
    // ID is this table's key and BOR_IDNO holds the borrower's former key. Replacing values in
    // either would break the link between a row and its borrower, so both are kept out of the
    // replace tool.
    if (auto *replace = Module<TReplaceModule>())
        replace->ExcludedFields = {QLatin1String(names::Id), QLatin1String(names::BorIdno)};
    if (TMoveTab *move = MoveTab())
        SetUpOldBorrowerMove(*move, *this);
    if (auto *deleteAll = Module<TDeleteAll>()) {
        deleteAll->BitBtn26->setText(QStringLiteral("Delete All Borrowers"));
        deleteAll->QuestionWord = QStringLiteral("Patrons");
        deleteAll->LogsDeletedCount = false;
        deleteAll->DoneLogOperation = QStringLiteral("Delete ALL Record");
    }
}

TTableSettings TPatronsOldForm::OldPatronsSettings()
{
    TTableSettings s = BorrowerSettings(QLatin1String(names::BorrowersOld), QLatin1String(names::Id));
    s.FieldList = DM->BorOldFieldList;
    s.Caption = QStringLiteral("BORROWERS_OLD Table (Old Patrons)");
    s.HelpPage = QStringLiteral("borrowers_old.htm");
    s.ToolTabs.insert(2, {tabkeys::Move, QStringLiteral("Move Borrowers")});
    s.Modules |= TModule::MoveTab;
    // The tab is offered under a different rule than in the new borrowers window, which uses
    // AdminOnly. Deleting all rows is set to ask for the login as well.
    s.MoveTab = TMoveTabMode::AsksLogin;
    s.DeleteAllAsksLogin = true;
    s.QuickAdd = false;
    return s;
}

TBorrowerWindowTexts TPatronsOldForm::OldPatronsTexts()
{
    // As the new borrowers say it, but for these.
    TBorrowerWindowTexts t = TPatronsNewForm::NewPatronsTexts();
    // From here on the copy is changed in place. Fields not named below keep the new window's
    // values, for example Word stays "Patron" and BarcodeSaveAsks stays true.
    t.EditorMode = &TChildModes::IsOldPatronDb;
    // Clearing is needed because the copy brought "ID :%1" along; leaving the line out would put
    // that note back.
    t.PictureDoneNote.clear();
    t.PictureFailedNote = QStringLiteral("error");
    t.BarcodeLog = {QStringLiteral("Save Barcode"), QStringLiteral("ID :%1"), QStringLiteral("Error - ID :%1"),
                    QStringLiteral("Change Barcode")};
    t.EditLog = {QStringLiteral("Edit Record"), QString(), QStringLiteral("error"), {}};
    t.DeleteQuestion = QStringLiteral("Are you sure you want to DELETE the selected Item(s)?");
    t.DeletedStatus = QStringLiteral("Record Deleted.");
    t.DeleteFailedStatus = QStringLiteral("ERROR! Changes could not be saved.");
    t.DeleteFailureBox = false;
    t.DeleteLog = {QStringLiteral("Delete Record"), QString(), QStringLiteral("error"), {}};
    // The deletion of several rows is reported when it fails (it used to be logged as done).
    t.MultiDeletedStatus.clear();
    t.MultiDeleteLog = {QStringLiteral("Delete Multiple Records"), QString(), QStringLiteral("error"), {}};
    // An empty entry replaces the copied "Add Record" one, in keeping with quick add being off for
    // this table.
    t.QuickAddLog = {};
    t.QuickEditChecksName = false;
    t.QuickEditLog = {QStringLiteral("Change Record"), QStringLiteral("ID: %1"), QStringLiteral("error, ID: %1"), {}};
    return t;
}

void RegisterPatronsOldForm()
{
    // The modes are ignored because this window takes no options from its opener.
    RegisterChildWindow(ChildWindow::TPatronsOldForm, [](QWidget *owner, const TChildModes &) -> QDialog * {
        return new TPatronsOldForm(owner);
    });
}
