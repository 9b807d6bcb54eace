// The inventory window's record buttons: "Edit" and "Add" open the item editor on a record with
// one copy, "Delete" removes a record with all its copies, "Delete ALL Items" every record shown
// with its copies, and "Delete All Items for All Inventory" empties the copy table.
#include <QBoxLayout>
#include <QGuiApplication>
#include <QPushButton>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/dropdownlist.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"
#include "inventory/model/copywrites.h"
#include "inventory/libform.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/recordbuttons.h"

namespace {

// What the editor gets for a record with its copy, edited or new.
TChildModes RecordEditorModes(TLibForm &w, ClientDataSet *record, ClientDataSet *copy, bool isNew)
{
    TChildModes modes;
    modes.GridDS = &w.GridData();
    modes.GridKeyField = QLatin1String(names::Idno);
    modes.ADataset = record;
    modes.ACopyDataset = copy;
    modes.ReadOnlyFields = {QLatin1String(names::Id),        QLatin1String(names::Idno),
                            DM->ItemLoanedField,             QLatin1String(names::Print),
                            QLatin1String(names::PrintItem), QStringLiteral("CONSUMABLE"),
                            QStringLiteral("KIT_ID")};
    if (!DM->ItemPictureField.isEmpty())
        modes.ReadOnlyFields << DM->ItemPictureField;
    modes.DropDownLists = w.Settings.DropDownLists;
    modes.CopyDropDownLists = DropdownFieldLists().LibCopiesDropdownFieldList.get();
    modes.IsNewRecord = isNew;
    modes.LastLibFieldText = QStringLiteral("Copy Info");
    modes.DbName = QLatin1String(names::Inventory);
    return modes;
}

} // namespace

void TLibForm::BuildRecordButtons()
{
    // The base's buttons keep their place and enabling; their clicks act on records with copies.
    if (auto *buttons = Module<TRecordButtons>()) {
        const std::pair<QPushButton *, void (TLibForm::*)()> clicks[] = {
            {buttons->BitBtn4, &TLibForm::BitBtn4Click},
            {buttons->BitBtn21, &TLibForm::BitBtn21Click},
            {buttons->BitBtn5, &TLibForm::BitBtn5Click}};
        for (const auto &[button, click] : clicks) {
            disconnect(button, &QPushButton::clicked, nullptr, nullptr);
            connect(button, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        }
    }
    BitBtn9 = new QPushButton(QStringLiteral("Delete All Items for All Inventory"), this);
    BitBtn9->setObjectName(QStringLiteral("BitBtn9"));
    BitBtn9->setAutoDefault(false);
    if (QVBoxLayout *misc = ToolTabLayout(QLatin1String(tabkeys::Miscellaneous))) {
        auto *row = new QHBoxLayout;
        row->addWidget(BitBtn9);
        row->addStretch();
        misc->addLayout(row);
    } else {
        BitBtn9->hide();
    }
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });

    // "Delete ALL Items" is the base's, with the login and question; the rows go record by record.
    if (auto *deleteAll = Module<TDeleteAll>()) {
        deleteAll->DeleteRows = [this](ClientDataSet &) { return DeleteDisplayedRecords(); };
        deleteAll->DoneLogOperation = QStringLiteral("Delete Selected Items");
        deleteAll->DoneStatus = QStringLiteral("Selected items deleted.");
        deleteAll->DoneMessage = QStringLiteral("Selected items deleted.");
    }
}

void TLibForm::BitBtn4Click()
{
    const QString idno = CurrentIdno();
    if (idno.isEmpty())
        return;
    const QString copyId = CurrentCopyId();
    QString back = EachCopy() ? CurrentKey() : idno;
    QString backCopy = copyId;
    DM->ExecQuery3(QStringLiteral("SELECT * FROM INVENTORY WHERE IDNO=?"), {idno});
    if (DM->ClientDataSet3.IsEmpty()) {
        SetStatus(QStringLiteral("ERROR! Changes could not be saved."));
        DM->AddToLog(QStringLiteral("Edit Record"), QLatin1String(names::Inventory), QStringLiteral("errors"));
    } else {
        ClientDataSet *copy = nullptr;
        if (!copyId.isEmpty()) {
            DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ITEMS WHERE ID=?"), {copyId});
            copy = &DM->TmpClientDataSet;
        }
        TChildResult result;
        {
            TGridPause pause(*this);
            ExecChildWindow(ChildWindow::TEditNewLibForm, this, RecordEditorModes(*this, &DM->ClientDataSet3, copy, false),
                            &result);
        }
        // The editor may have walked the grid: the row it showed last is the one to come back to.
        if (!result.CopyKey.isEmpty())
            backCopy = result.CopyKey;
        const QString shown = EachCopy() ? result.CopyKey : result.ItemKey;
        if (!shown.isEmpty())
            back = shown;
    }
    // A record whose edit moved it in the order is followed to its page.
    ReloadAndFind(false, [this, &back] { return PageToKey(back); });
    LocateCopy(backCopy);
}

void TLibForm::BitBtn21Click()
{
    // Without a new record the grid comes back to the row it was on (at each copy: that copy).
    const QString remembered = CurrentKey();
    DM->ExecQuery11(QStringLiteral("SELECT * FROM INVENTORY ROWS 0"));
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ITEMS ROWS 0"));
    TChildResult result;
    int modal = 0;
    {
        TGridPause pause(*this);
        modal = ExecChildWindow(ChildWindow::TEditNewLibForm, this,
                                RecordEditorModes(*this, &DM->ClientDataSet11, &DM->TmpClientDataSet, true), &result);
    }
    if (modal != QDialog::Accepted) {
        DM->ClientDataSet11.Cancel();
        DM->TmpClientDataSet.Cancel();
    }
    // A new record is shown wherever the order puts it, on another page too.
    ReloadAndFind(false, [&] {
        return result.AddedKey.isEmpty() ? LocateKey(remembered)
                                         : PageToKey(result.AddedKey, QLatin1String(names::Idno));
    });
}

void TLibForm::BitBtn5Click()
{
    const QString idno = CurrentIdno();
    if (idno.isEmpty())
        return;
    if (!ConfirmAction(QStringLiteral("Are you sure you want to delete all Copies of the selected Item?")))
        return;
    if (HasLoanHistory(idno, true)) {
        ShowMessage(MsgKind::Warning,
                    QStringLiteral("WARNING! This item cannot be deleted because it has Loan History (Circulation)."));
        return;
    }
    if (DeleteItemAndCopies(idno)) {
        // The row leaves the page without a reload, and without a write of its own.
        GridData().DropRecord();
        SetStatus(QStringLiteral("Item deleted."));
    } else {
        SetStatus(QStringLiteral("ERROR! Selected item could not be deleted."));
    }
    DM->AddToLog(QStringLiteral("Delete Record(s)"), QLatin1String(names::Inventory),
                 QStringLiteral("All Copies; IDNO :") + idno);
    UpdateRecordCounter();
    GridTimerTimer();
}

int TLibForm::DeleteDisplayedRecords()
{
    // At each copy a record shows once per copy: it is deleted once, with every copy it has.
    int refused = 0;
    for (const QString &idno : DisplayedIdnos())
        if (!DeleteItemAndCopies(idno))
            ++refused;
    return refused;
}

void TLibForm::BitBtn9Click()
{
    if (!CheckAdminLogin())
        return;
    if (ShowMessage(MsgKind::Confirmation, QStringLiteral("Are you sure you want to Empty LIB_COPIES table?"),
                    MbYes | MbNo) != MbYes)
        return;
    // Cursor and window come back and the page is loaded again whatever the statement does.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    const auto restore = [this] {
        QGuiApplication::restoreOverrideCursor();
        setEnabled(true);
        ReloadAtRow(1);
    };
    try {
        DM->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        SetStatus(QStringLiteral("All Copies deleted."));
        DM->AddToLog(QStringLiteral("Delete ALL COPIES"), QLatin1String(names::Items),
                     QStringLiteral("database is emptied"));
        ShowMessage(MsgKind::Information, QStringLiteral("All copies deleted."));
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
