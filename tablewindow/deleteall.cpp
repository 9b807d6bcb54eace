/*
 * Deletes either the selected rows or the whole result on show, after an optional login and a
 * question. The work runs with the grid paused and the window disabled; the outcome goes to the
 * status line and the log, and messages appear only once the window is usable again. A window can
 * replace the deletion through DeleteRows or add writes of its own through AlsoWrites.
 */
#include "tablewindow/deleteall.h"

#include <QBoxLayout>
#include <QPushButton>
#include <optional>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/db/transaction.h"
#include "core/widgets/loginform.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/tablewindow.h"

TDeleteAll::TDeleteAll(TTableWindow &window) : TTableModule(window) {}

void TDeleteAll::Create()
{
    BitBtn26 = new QPushButton(QStringLiteral("Delete ALL ") + W.Settings.DeleteAllWord, &W);
    BitBtn26->setObjectName(QStringLiteral("BitBtn26"));
    BitBtn26->setAutoDefault(false);
    if (QVBoxLayout *tab = W.ToolTabLayout(QLatin1String(tabkeys::Miscellaneous)))
        tab->addWidget(BitBtn26, 0, Qt::AlignLeft);
    else
        BitBtn26->hide();
    // The window is the context of the connection, and the lambda uses this module, so the module
    // must stay alive while the button can be clicked.
    QObject::connect(BitBtn26, &QPushButton::clicked, &W, [this] { BitBtn26Click(); });
}

void TDeleteAll::BitBtn26Click()
{
    // Every row of the result goes, also those still arriving: the question counts on them.
    if (!W.WaitForAllRows())
        return;
    ClientDataSet &grid = W.GridData();
    if (!grid.Active() || grid.IsEmpty())
        return;
    if (W.Settings.DeleteAllAsksLogin && !CheckAdminLogin())
        return;
    if (ShowMessage(MsgKind::Confirmation,
                    QStringLiteral("Are you sure you want to DELETE ALL displayed/selected ") +
                        (QuestionWord.isEmpty() ? W.Settings.DeleteAllWord : QuestionWord) +
                        QStringLiteral("?"),
                    MbYes | MbNo) != MbYes)
        return;

    // Read before the grid pauses: its controls let go of the selection.
    const QList<int> selected = W.Settings.MultiSelect ? W.Grid->SelectedRows() : QList<int>();
    // Carries an error text out of the block below, so that it is shown after the pause has ended.
    QString failure;
    bool done = false;
    {
        // The block's end undoes these in reverse order: the window is enabled, then the grid
        // resumes, then the cursor returns, all before the page is displayed again.
        TWaitCursor wait;
        TGridPause pause(W);
        // The window comes back on every way out, an error of the log included.
        struct Enable {
            QWidget &window;
            ~Enable() { window.setEnabled(true); }
        } enable{W};
        W.setEnabled(false);
        // Only two or more selected rows narrow the deletion; with one row selected, everything
        // shown is deleted. done stays false for a selection, so DoneMessage is not shown then.
        if (selected.size() > 1)
            DeleteSelected(selected, failure);
        else
            done = DeleteShown(failure);
    }
    W.DisplayPageAgain();
    W.GridTimerTimer();
    if (!failure.isEmpty())
        ShowError(failure);
    else if (done && !DoneMessage.isEmpty())
        ShowMessage(MsgKind::Information, DoneMessage);
}

void TDeleteAll::DeleteSelected(const QList<int> &rows, QString &failure)
{
    ClientDataSet &grid = W.GridData();
    int errors = 0;
    try {
        // From the last, so that the rows still to go keep their numbers.
        for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
            // Selected rows count from 0, record numbers from 1. For rows 2 and 5, record 6 goes
            // first and then 3; the other way round, record 6 would have become 5. This relies on
            // the rows being in ascending order.
            grid.SetRecNo(*row + 1);
            grid.Delete();
        }
        errors = grid.ApplyUpdates(-1);
    } catch (const DbError &e) {
        failure = e.Message();
        // After an exception all the rows count as failed, so the status and the log report an
        // error.
        errors = int(rows.size());
    }
    if (errors > 0) {
        W.SetStatus(QStringLiteral("ERROR! Some Records could not be deleted."));
        DM->AddToLog(QStringLiteral("Delete Selected Records"), W.Settings.TableName,
                     QString::number(errors) + QStringLiteral(" errors"));
    } else {
        W.SetStatus(QStringLiteral("Selected Records deleted."));
        DM->AddToLog(QStringLiteral("Delete Selected Records"), W.Settings.TableName,
                     LogsDeletedCount ? QString::number(rows.size()) + QStringLiteral(" records deleted") : QString());
    }
}

bool TDeleteAll::DeleteShown(QString &failure)
{
    ClientDataSet &grid = W.GridData();
    // Counted before the deletion, because the loop below empties the grid and the log still needs
    // the number.
    const int shown = grid.RecordCount();
    int errors = 0;
    try {
        if (DeleteRows) {
            // A window's own deletion returns its number of errors; AlsoWrites is not asked in
            // that case.
            errors = DeleteRows(grid);
        } else {
            const std::function<void(DbConnection &)> also = AlsoWrites ? AlsoWrites() : nullptr;
            std::optional<TransactionScope> scope;
            // The scope opens before the first deletion, so the rows and the additional writes
            // share one transaction. An exception leaves the block before Commit().
            if (also)
                scope.emplace(*grid.Connection());
            grid.First();
            while (!grid.IsEmpty())
                grid.Delete();
            errors = grid.ApplyUpdates(-1);
            if (scope) {
                also(scope->Connection());
                scope->Commit();
            }
        }
    } catch (const DbError &e) {
        failure = e.Message();
        errors = shown;
    }
    if (errors > 0) {
        W.SetStatus(QStringLiteral("ERROR!") + QString::number(errors) + QStringLiteral(" records could not be deleted."));
        DM->AddToLog(QStringLiteral("Delete ALL Records"), W.Settings.TableName, QString::number(errors) + QStringLiteral(" errors"));
        // Without an exception failure stays empty, so these errors appear only in the status line
        // and the log, and false holds back DoneMessage.
        return false;
    }
    W.SetStatus(DoneStatus);
    DM->AddToLog(DoneLogOperation, W.Settings.TableName,
                 LogsDeletedCount ? QString::number(shown) + QStringLiteral(" records deleted") : QString());
    return true;
}
