/*
 * Turns the shared borrower window into the window for the BORROWERS_NEW table. Two static
 * functions build the table settings and the wording, and both results go to the base class as
 * constructor arguments. The constructor body then adjusts the import, move, record, delete and
 * quick-entry modules, which exist by that time. A registered opener creates the form and hands
 * over the caller's add flag, which takes effect when the window is shown. NewPatronsTexts is also
 * the starting point for the old borrowers window, so a change to the wording here can reach that
 * window too.
 */
#include "borrowers/patronsnewform.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "borrowers/borrowermove.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/dropdownlist.h"
#include "core/values/names.h"
#include "core/widgets/childwindows.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/importtab.h"
#include "tablewindow/movetab.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/recordtools.h"

// The settings and texts are built before the base class exists, which is why their functions are
// static. DM must already be set up at this point, because NewPatronsSettings reads its field
// list.
TPatronsNewForm::TPatronsNewForm(QWidget *parent) : TBorrowerTableWindow(NewPatronsSettings(), NewPatronsTexts(), parent)
{
    setObjectName(QStringLiteral("PatronsNewForm"));
    if (auto *import = Module<TImportTab>()) {
        import->SetButtonCaption(QStringLiteral("Add Borrowers From Text File"));
        // BitBtn6 is a second name for the import tab's own button, not a new widget. The object
        // name changes with it, so a lookup by object name has to use "BitBtn6".
        BitBtn6 = import->BitBtn18;
        BitBtn6->setObjectName(QStringLiteral("BitBtn6"));
        AddNoteLabel = new QLabel(QStringLiteral("Borrowers will be added to BORROWERS_NEW table."), this);
        AddNoteLabel->setObjectName(QStringLiteral("AddNoteLabel"));
        // Index 1 places the note after the first entry of the tab's layout. The label already has
        // the window as its parent, so it is freed with the window even when the tab has no
        // layout.
        if (QVBoxLayout *tab = ToolTabLayout(QLatin1String(tabkeys::Add)))
            tab->insertWidget(1, AddNoteLabel, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    if (TMoveTab *move = MoveTab())
        SetUpNewBorrowerMove(*move, *this);
    if (auto *tools = Module<TRecordTools>()) {
        tools->Note1->setText(QStringLiteral("If you have a pre-printed barcode label for the selected borrower scan it "
                                             "in. If you leave Barcode blank it will be automatically created."));
        tools->Note1->setVisible(true);
    }
    if (auto *deleteAll = Module<TDeleteAll>())
        deleteAll->QuestionWord = QStringLiteral("Patrons");
    if (auto *quick = Module<TQuickPanes>()) {
        const QString table = Settings.TableName;
        for (const char *column : {"SENDTXTMSG", "SENDEMAILS", "LASTEMAIL", "LASTTXTMSG"})
            quick->ReadOnlyColumns << DM->GetFldName(table, QLatin1String(column));
        // GetFldName can give an empty name, for a column that has no counterpart in the table.
        // Such entries are dropped together here, so the list holds real column names.
        quick->ReadOnlyColumns.removeAll(QString());
    }
}

void TPatronsNewForm::showEvent(QShowEvent *event)
{
    // The opener sets IsAddPatrons after construction, so the constructor would be too early to
    // read it. The value must be handed over before the base handler runs, as that is the last
    // step before the window appears.
    IsAddItems = IsAddPatrons;
    TBorrowerTableWindow::showEvent(event);
}

TTableSettings TPatronsNewForm::NewPatronsSettings()
{
    TTableSettings s = BorrowerSettings(QLatin1String(names::BorrowersNew), QLatin1String(names::Id));
    s.FieldList = DM->BorNewFieldList;
    // This is a bare pointer: the settings do not own the lists, which have to outlive the window.
    s.DropDownLists = DropdownFieldLists().BorNewDropdownFieldList.get();
    s.Caption = QStringLiteral("BORROWERS_NEW Table");
    s.HelpPage = QStringLiteral("borrowers_new.htm");
    // Add Borrowers takes position 2, so Move Borrowers follows at 3. The old borrowers window has
    // no Add tab and puts its Move tab at 2.
    s.ToolTabs.insert(2, {tabkeys::Add, QStringLiteral("Add Borrowers")});
    s.ToolTabs.insert(3, {tabkeys::Move, QStringLiteral("Move Borrowers")});
    // The flags are added to those BorrowerSettings already chose; a plain assignment would lose
    // the shared modules.
    s.Modules |= TModule::ImportTab | TModule::MoveTab;
    s.MoveTab = TMoveTabMode::AdminOnly;
    return s;
}

TBorrowerWindowTexts TPatronsNewForm::NewPatronsTexts()
{
    const QString keyNote = QStringLiteral("ID :%1");
    TBorrowerWindowTexts t;
    t.Word = QStringLiteral("Patron");
    // A pointer to member names the flag to switch on, not a value. The shared window can so
    // select this table's editor mode without knowing the table.
    t.EditorMode = &TChildModes::IsNewPatronDb;
    t.PictureWord = QStringLiteral("Patron");
    t.PictureDoneNote = keyNote;
    t.PictureFailedNote = QStringLiteral("error; ") + keyNote;
    t.BarcodeRefusalShowsVerify = false;
    t.BarcodeTakenText = QStringLiteral("WARNING! This Barcode cannot be used. It already Exists.");
    t.BarcodeSaveAsks = true;
    // The braces fill the entry by position: operation, note on success, note on failure, and a
    // fourth text left empty here. The %1 stays open in the notes, so the failure note reads
    // "Error - ID :%1" at this stage.
    t.BarcodeLog = {QStringLiteral("Change Barcode"), keyNote, QStringLiteral("Error - ") + keyNote, {}};
    t.AddedStatus = QStringLiteral("Patron added.");
    t.DeleteQuestion = QStringLiteral("Are you sure you want to DELETE the selected Patron(s)?");
    t.DeletedStatus = QStringLiteral("Patron deleted.");
    t.DeleteFailedStatus = QStringLiteral("ERROR! Patron could not be deleted.");
    t.DeleteLog = {QStringLiteral("Delete Record"), keyNote, QStringLiteral("error; ") + keyNote, {}};
    t.MultiDeletedStatus = QStringLiteral("Multiple patrons deleted.");
    t.MultiDeleteLog = {QStringLiteral("Delete Multiple Records"), QStringLiteral("%1 records deleted"), QStringLiteral("error"), {}};
    // No barcode here: the move gives an empty one the default code.
    t.QuickAddMakesBarcode = false;
    t.QuickAddLog = {QStringLiteral("Add Record"), QStringLiteral("NAME: %1"), QStringLiteral("errors"), {}};
    t.QuickEditLog = {QStringLiteral("Change Record"), QStringLiteral("ID: %1"), QStringLiteral("error; ID: %1"), {}};
    return t;
}

void RegisterPatronsNewForm()
{
    // Registering creates no window. The function runs when the window is opened, and it sets the
    // flag before returning the form, so the flag is in place by the first showEvent.
    RegisterChildWindow(ChildWindow::TPatronsNewForm, [](QWidget *owner, const TChildModes &modes) -> QDialog * {
        auto *form = new TPatronsNewForm(owner);
        form->IsAddPatrons = modes.IsAddPatrons;
        return form;
    });
}
