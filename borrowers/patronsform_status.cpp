// Suspension of one or all shown borrowers, the default barcode and the move of a borrower into
// the old borrowers' table.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "borrowers/patronsform.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/db/transaction.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/recordviewpane.h"

namespace {

const QString kTable = QLatin1String(names::Borrowers);
const QString kOldTable = QLatin1String(names::BorrowersOld);

} // namespace

// ---- suspension -----------------------------------------------------------------------------------

void TPatronsForm::SuspendedCBClick()
{
    const QString key = CurrentKey();
    // Filling() is true while code, not the user, changes the box; such a change must not be saved
    // as a new status.
    if (Filling() || key.isEmpty())
        return;
    // The click has already switched the box, so its state is the status wanted, and the old one
    // is its opposite.
    const bool suspended = SuspendedCB->isChecked();
    const QString status = QLatin1String(suspended ? names::StatusSuspended : names::StatusActive);
    // The read makes the Status column available for the test that follows. Without that column
    // the store is skipped and no error is reported.
    ReadCurrentBorrower();
    if (DM->ClientDataSet3.FindField(QLatin1String(names::Status)).IsValid() &&
        !StoreInBorrower(QLatin1String(names::Status), status)) {
        // The box and the grid do not show a status the database has not taken.
        SetFilling(true);
        // The box goes back under the filling flag, so that a handler started by this change
        // returns at once instead of storing again.
        SuspendedCB->setChecked(!suspended);
        SetFilling(false);
        SetStatus(QStringLiteral("ERROR! ") + QLatin1String(names::BorrowerWordCap) +
                  QStringLiteral(" status could not be saved."));
    }
    if (auto *quick = Module<TQuickPanes>())
        quick->InitQuickPanes();
}

void TPatronsForm::SetSuspended(bool set)
{
    // click() toggles the box and takes the same path as a click by the user. The comparison is
    // essential: clicking a box already in the wanted state would switch it to the opposite.
    if (SuspendedCB->isEnabled() && SuspendedCB->isChecked() != set)
        SuspendedCB->click();
}

bool TPatronsForm::SetSuspendedForAll(bool set)
{
    const QString question =
        set ? QStringLiteral("Are you sure you want to Set SUSPENDED Status for all displayed borrowers?")
            : QStringLiteral("Are you sure you want to Clear SUSPENDED status for all displayed borrowers?");
    // Any answer but Yes, including a closed message box, leaves the borrowers as they are.
    if (ShowMessage(MsgKind::Confirmation, question, MbYes | MbNo) != MbYes)
        return false;
    if (!WaitForAllRows()) // every displayed borrower, also those still arriving
        return false;
    // The statements run over the rows loaded in the grid, which is why the wait above must
    // succeed first. True tells the caller that the run took place; UpdateAllShown reports a
    // refusal itself.
    UpdateAllShown(QLatin1String(names::Status), QLatin1String(set ? names::StatusSuspended : names::StatusActive));
    return true;
}

void TPatronsForm::UpdateAllShown(const QString &field, const QString &value)
{
    // The field name becomes part of the SQL text, so it must be a column name from the code. The
    // value and the key are bound as parameters.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(kTable, field, Settings.KeyField);
    QString refused;
    {
        ClientDataSet &grid = GridData();
        TWaitCursor wait;
        TGridPause pause(*this);
        try {
            const int keyColumn = grid.FieldIndex(Settings.KeyField);
            // The key is read by row index, so the grid's current record does not move during the
            // run. A grid without the key column runs no statement.
            for (int row = 0; grid.Active() && keyColumn >= 0 && row < grid.RecordCount(); ++row)
                DM->DeleteOrUpdateQuery(sql, {value, grid.TextAt(row, keyColumn)});
        } catch (const DbError &e) {
            // The first refusal ends the loop, and the rows after it are not tried. Its message is
            // kept until the wait cursor and the pause are gone and the page is read again.
            refused = e.Message();
        }
        if (grid.Active())
            grid.First();
    }
    DisplayPageAgain();
    if (!refused.isEmpty())
        ShowError(refused);
}

// ---- the default barcode -----------------------------------------------------------------------------

void TPatronsForm::BarcodeSetDefaultClick()
{
    const QString key = CurrentKey();
    if (key.isEmpty())
        return;
    const QString code = DM->CreatePatronBarcode(key.toInt());
    if (Edit1->text() == code) {
        ShowMessage(MsgKind::Information, QStringLiteral("This item already uses the Default Barcode."));
        return;
    }
    const QVariant taken = DM->SQLConnection1.QueryValue(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ROWS 1").arg(names::BorIdno, kTable, DM->PatronBarcodeField), {code});
    // A valid value means that some borrower already holds the code, so nothing is written.
    if (taken.isValid()) {
        ShowError(QStringLiteral("WARNING! Barcode ") + code + QStringLiteral(" cannot be used. It already exists."));
        return;
    }
    // The box shows the new code before it is stored.
    Edit1->setText(code);
    const QString keyNote = QLatin1String(names::BorIdno) + QStringLiteral(" :%1");
    const TBorrowerLog log{QStringLiteral("Create Default Barcode"), keyNote, QStringLiteral("Error - ") + keyNote, {}};
    if (StoreBarcode(code, log,
                     QStringLiteral("ERROR! Default Barcode could not be saved : ") + code + QStringLiteral(".")))
        ShowMessage(MsgKind::Information, QStringLiteral("Default Barcode Created and Saved : ") + code);
}

// ---- the move to the old borrowers -------------------------------------------------------------------------

void TPatronsForm::MoveBorrowerClick()
{
    const QString key = CurrentKey();
    if (key.isEmpty())
        return;
    // The administrator login comes before the question, so a user without it is not asked to
    // confirm.
    if (!CheckAdminLogin())
        return;
    const QString word = QLatin1String(names::BorrowerWordCap);
    if (!ConfirmAction(QStringLiteral("Are you sure you want to MOVE the selected ") + word +
                       QStringLiteral(" to BORROWERS_OLD table?")))
        return;
    const QString failed = QStringLiteral("ERROR! Could not move selected ") + word + QStringLiteral(" to ") + kOldTable +
                           QStringLiteral(" database.");
    bool moved = false;
    try {
        DbConnection &writes = DM->SQLQueryConnection1;
        // The columns both tables have, copied by name; the old table gives the row its own key.
        QStringList oldColumns;
        // RDB$RELATION_FIELDS is Firebird's own list of table columns. TRIM removes the blanks
        // that pad its names, which would otherwise spoil the comparison and the quoting.
        for (const QVariantList &r : writes.QueryRows(
                 QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ?"), {kOldTable}))
            oldColumns << r.value(0).toString();
        QStringList columns;
        for (const QVariantList &r : writes.QueryRows(
                 QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                                "ORDER BY RDB$FIELD_POSITION"),
                 {kTable})) {
            const QString column = r.value(0).toString();
            // If the borrowers have ID, A and B and the old table has ID, B and C, just B is
            // copied. Columns the old table lacks are lost with the delete.
            if (oldColumns.contains(column) && column != QLatin1String(names::Id))
                columns << QuoteIdentifier(column);
        }
        // The same list fills both the insert and the select, so each value lands in the column of
        // its own name even where the tables order their columns differently.
        const QString list = columns.join(QStringLiteral(", "));
        // Copy and delete stand or fall together: the borrower is never in both tables, nor in none.
        TransactionScope scope(writes);
        const int copied = writes.Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4 = ?")
                                              .arg(kOldTable, list, kTable, Settings.KeyField),
                                          {key});
        // Exactly one row must be copied before the original is deleted. Another count leaves the
        // scope without a commit.
        if (copied == 1) {
            const int deleted = writes.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(kTable, Settings.KeyField), {key});
            if (deleted == 1) {
                // moved is set after the commit, so a commit that throws is still reported as a
                // failure.
                scope.Commit();
                moved = true;
            }
        }
    } catch (const DbError &) {
        moved = false;
    }
    // A wrong row count and a database error both end here, before the grid is touched, so the
    // borrower stays on display.
    if (!moved) {
        DM->AddToLog(QStringLiteral("Move Record(s) to BORROWERS_OLD db"), kTable, QStringLiteral("errors"));
        ShowError(failed);
        return;
    }
    {
        TGridPause pause(*this);
        ClientDataSet &grid = GridData();
        if (LocateKey(key))
            grid.DropRecord(); // deleted by the move: no delete is queued
    }
    DM->AddToLog(QStringLiteral("Move Record(s) to BORROWERS_OLD db"), kTable, QString());
    // Just this row has left the page, so the counter and the panes are refreshed without a
    // reload.
    UpdateRecordCounter();
    GridTimerTimer();
    ShowMessage(MsgKind::Information, word + QStringLiteral(" moved to ") + kOldTable + QStringLiteral(" database."));
}
