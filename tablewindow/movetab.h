#pragma once
// The move tab of the staging and archive windows ("Move Items", "Move Borrowers"): after one
// confirmation it moves the current row, the rows selected in the grid (more than one, with the
// first choice), or every row the grid shows (with paging, the current page), into the main table
// with the window's per-row move, through the move run (moverun.h). Moving selected or all rows
// opens the progress window (unless ShowsStatus is off), which disables the window's contents
// until it is closed; after moving selected rows the selection is cleared. Moved rows leave the grid as their batch is committed; the grid is not queried again,
// so it shows the rows that stayed. One log entry is written at the end.
//
// An instance sets its texts and MakeMover (the per-row move, reading the grid's current row),
// and may put controls of its own into Options (the window of new items' "If ITEM Exists"). A
// window that moves only the current row hides the "Move" choice (ChoosesRows); one that asks
// otherwise before a move sets Confirm. After the run, with no transaction open, the first message
// the mover kept for the user is shown, then NotMovedMessage when rows stayed.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "tablewindow/moverun.h"
#include "tablewindow/tablemodule.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;
class TRadioGroup;

class TMoveTab : public TTableModule {
public:
    using TTableModule::TTableModule;

    // ---- the instance's values ----------------------------------------------------------------
    QString GroupTitle = QStringLiteral("Move");
    QStringList MoveChoices = {QStringLiteral("Selected Item(s)"), QStringLiteral("ALL Items")};
    QString Note;
    QString Prompt = QStringLiteral("Are you sure you want to MOVE the selected Item(s)?");
    QString LogOperation = QStringLiteral("Move Record(s) to LIBRARY db");
    QString NotMovedNote = QStringLiteral("some items not moved.");
    QString ButtonCaption = QStringLiteral("Move Items");
    // false: no "Move" choice; the current row alone moves.
    bool ChoosesRows = true;
    // false: no run opens the progress window (the reactivation of old borrowers).
    bool ShowsStatus = true;
    // The error box after a run that left rows, "%1" their number; "" for none.
    QString NotMovedMessage;
    // Asked before a run in place of the administrator login (TMoveTabMode::AsksLogin) and the
    // "Confirm Action" dialog with Prompt; false ends it.
    std::function<bool()> Confirm;
    TMoveStatusTexts StatusTexts;
    int BatchRows = 1000; // rows per transaction (1: a transaction per row)
    int BatchMs = 500;    // ... or this long, whichever comes first
    // The per-row move of one run, made when the run starts (after the question).
    std::function<std::unique_ptr<TRowMover>()> MakeMover;
    // Tests set hooks of the run here (its RowDone).
    std::function<void(TMoveRun &)> PrepareRun;

    // ---- controls -------------------------------------------------------------------------------
    QHBoxLayout *Options = nullptr;    // the instance's own choices, left of "Move"
    TRadioGroup *RadioGroup2 = nullptr; // "Move": the current row or all rows shown
    QPushButton *BitBtn8 = nullptr;     // ButtonCaption: on while the grid has a current row
    QLabel *NoteLabel = nullptr;
    QPointer<TMoveStatusForm> MoveStatusForm; // open from a move of several rows until "Close"

    TMoveRunResult LastResult; // the last run's figures

    void Create() override;
    void Show() override;
    void EnableRecordButtons(bool enabled) override;

    // BitBtn8, the move button (ButtonCaption, "Move Items" unless set).
    void BitBtn8Click();
    // The progress window has closed: the window's contents come back.
    void MoveStatusClosed(TMoveStatusForm *form);

private:
    bool Confirmed();
    void OpenMoveStatus();
    void SetContentsEnabled(bool enabled);

    std::vector<QPointer<QWidget>> disabled_;
};
