/*
 * Builds the controls of the move tab and carries out a move when its button is pressed.
 * BitBtn8Click asks first, then chooses the rows, pauses the grid and hands a row source and a
 * fresh mover to TMoveRun; messages wait until the pause is over. A run over all or several rows
 * also opens a progress window, held in MoveStatusForm, and disables the window's contents. They
 * come back through MoveStatusClosed, which may be long after the run has ended.
 */
#include "tablewindow/movetab.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <exception>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/values/messages.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/tablewindow.h"

void TMoveTab::Create()
{
    QVBoxLayout *tab = W.ToolTabLayout(QLatin1String(tabkeys::Move));
    auto *host = new QWidget(&W);
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    Options = new QHBoxLayout;
    row->addLayout(Options);
    RadioGroup2 = new TRadioGroup(GroupTitle, MoveChoices, host);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    RadioGroup2->SetItemIndex(0);
    row->addWidget(RadioGroup2);
    BitBtn8 = new QPushButton(ButtonCaption, host);
    BitBtn8->setObjectName(QStringLiteral("BitBtn8"));
    BitBtn8->setAutoDefault(false);
    BitBtn8->setEnabled(false);
    row->addWidget(BitBtn8, 0, Qt::AlignVCenter);
    NoteLabel = new QLabel(host);
    NoteLabel->setObjectName(QStringLiteral("MoveNoteLabel"));
    NoteLabel->setWordWrap(true);
    row->addWidget(NoteLabel, 1);
    // Without a tab to sit in, the controls are still made and only hidden, because Show and
    // EnableRecordButtons use them without a null check.
    if (tab)
        tab->addWidget(host);
    else
        host->hide();
    QObject::connect(BitBtn8, &QPushButton::clicked, &W, [this] { BitBtn8Click(); });
}

// Applies the texts again, so values an instance sets after Create still reach the controls. The
// loop stops at the shorter of the two lists: a single text in MoveChoices changes the first
// button and leaves the second as it was.
void TMoveTab::Show()
{
    RadioGroup2->setTitle(GroupTitle);
    for (int i = 0; i < RadioGroup2->Count() && i < MoveChoices.size(); ++i)
        RadioGroup2->Item(i)->setText(MoveChoices.at(i));
    RadioGroup2->setVisible(ChoosesRows);
    BitBtn8->setText(ButtonCaption);
    NoteLabel->setText(Note);
}

void TMoveTab::EnableRecordButtons(bool enabled) { BitBtn8->setEnabled(enabled); }

void TMoveTab::BitBtn8Click()
{
    ClientDataSet &grid = W.GridData();
    if (!MakeMover || !grid.Active() || grid.IsEmpty())
        return;
    if (!Confirmed())
        return;

    // Index 1 is the second choice, "ALL Items" by default. With ChoosesRows off the hidden
    // group's index is ignored and the current row moves.
    const bool all = ChoosesRows && RadioGroup2->ItemIndex() == 1;
    // A move of all rows moves the whole result, also the rows still arriving.
    if (all && !W.WaitForAllRows())
        return;
    // Several rows selected with the first choice move in the grid's order, which is the order of
    // the selection.
    const QList<int> selected = ChoosesRows && !all && W.Grid ? W.Grid->SelectedRows() : QList<int>{};
    // A single selected row counts as no selection: with 0 or 1 selected the grid's current row
    // moves, with 3 selected exactly those three row numbers go to the row source.
    const bool several = selected.size() > 1;
    LastResult = {};
    QString failure, told;
    {
        // Locals die in reverse order: the run first, then finish, then pause. So MovingItems is
        // off again and "Close" is enabled while the grid is still paused.
        TGridPause pause(W);
        W.MovingItems = true;
        // Every way out gives the window back its grid, its first row and the progress window's
        // "Close".
        struct Finish {
            TMoveTab &tab;
            ~Finish()
            {
                tab.W.MovingItems = false;
                if (tab.MoveStatusForm)
                    tab.MoveStatusForm->MoveFinished();
            }
        } finish{*this};

        TMoveRun run(DM->SQLQueryConnection1);
        run.BatchRows = BatchRows;
        run.BatchMs = BatchMs;
        // Called after the batch limits are set, so the hook can replace them.
        if (PrepareRun)
            PrepareRun(run);
        try {
            // Made inside the try block, so an exception from MakeMover is reported like one from
            // the run.
            std::unique_ptr<TRowMover> mover = MakeMover();
            if ((all || several) && ShowsStatus) {
                OpenMoveStatus();
                run.Status = MoveStatusForm;
            }
            TGridRowSource rows = all       ? TGridRowSource::AllRows(grid)
                                  : several ? TGridRowSource(grid, std::vector<int>(selected.begin(), selected.end()))
                                            : TGridRowSource::CurrentRow(grid);
            LastResult = run.Run(rows, *mover);
            // Copied out because the mover dies with the try block. If the run throws, this line
            // and the log entry are skipped, and LastResult keeps the empty value set above.
            told = mover->FirstMessage;
            DM->AddToLog(LogOperation, W.Settings.TableName, LastResult.NotMoved > 0 ? NotMovedNote : QString());
        } catch (const DbError &e) {
            failure = e.Message();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        if (!grid.IsEmpty())
            grid.First();
        if (several)
            W.Grid->ClearSelection();
    }
    W.UpdateRecordCounter();
    W.GridTimerTimer();
    // Only now, with no transaction of the move open.
    if (!told.isEmpty())
        ShowError(told);
    // A failure takes the place of the NotMovedMessage box. Otherwise, if 3 of 10 rows stayed,
    // "%1" becomes 3.
    if (!failure.isEmpty())
        ShowError(failure);
    else if (LastResult.NotMoved > 0 && !NotMovedMessage.isEmpty())
        ShowError(NotMovedMessage.arg(LastResult.NotMoved));
}

// An instance's Confirm replaces both the login and the prompt. Without it the login comes first,
// and a refused login ends the move before the prompt appears.
bool TMoveTab::Confirmed()
{
    if (Confirm)
        return Confirm();
    if (W.Settings.MoveTab == TMoveTabMode::AsksLogin && !CheckAdminLogin())
        return false;
    return ConfirmAction(Prompt);
}

void TMoveTab::OpenMoveStatus()
{
    auto *form = new TMoveStatusForm(&W, StatusTexts);
    form->FStatusWinClosed = [this](TMoveStatusForm *closed) { MoveStatusClosed(closed); };
    MoveStatusForm = form;
    // The contents, not the window itself: a disabled window would disable its progress window
    // and "Abort" with it.
    SetContentsEnabled(false);
    form->show();
}

void TMoveTab::MoveStatusClosed(TMoveStatusForm *form)
{
    // The window reports its closing before it is freed, so the QPointer has not become null by
    // itself yet.
    if (MoveStatusForm == form)
        MoveStatusForm = nullptr;
    SetContentsEnabled(true);
}

// Disabling notes just the direct child widgets it switches off itself, and enabling restores only
// those, so a control that was already off stays off. With five child widgets, one of them a
// window and one already disabled, three are noted. A noted widget deleted meanwhile is skipped
// through its null QPointer.
void TMoveTab::SetContentsEnabled(bool enabled)
{
    if (!enabled) {
        for (QObject *child : W.children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (!widget || widget->isWindow() || !widget->isEnabled())
                continue;
            widget->setEnabled(false);
            disabled_.emplace_back(widget);
        }
        return;
    }
    for (const QPointer<QWidget> &widget : disabled_)
        if (widget)
            widget->setEnabled(true);
    disabled_.clear();
}
