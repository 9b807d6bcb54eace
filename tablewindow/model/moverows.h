#pragma once
// What a move run (moverun.h) drives, without widgets: where the rows of a run come from
// (TMoveRowSource) and how one row moves (TRowMover), with what moving a row came to. The movers of
// the subsystems' models implement TRowMover against the database alone; the run, its batches and
// its progress window stay with the table window.
#include <QString>
#include <array>

// What moving one row came to.
enum class TMoveOutcome {
    Moved,     // in the main table, gone from the source
    Skipped,   // left in the source by choice; not counted as a row not moved
    NotMoved,  // left in the source (refused, or failed: its writes are undone)
    Refused,   // counted as not moved, but what the row wrote stays (a note saying why it was refused)
    Uncounted, // not a row of the run at all: neither processed nor counted; it wrote nothing
};

// Where the rows of a run come from. The run walks them once, first to last.
class TMoveRowSource {
public:
    virtual ~TMoveRowSource() = default;
    // The rows the run will process (the progress window's total).
    virtual int Count() const = 0;
    // Makes the next row the current one; false when no row is left.
    virtual bool Next() = 0;
    // The current row was moved (its batch is still open).
    virtual void MarkMoved() {}
    // The open batch was committed: the rows marked since the last batch are gone from the table.
    virtual void BatchCommitted() {}
    // The open batch was undone: the rows marked since the last batch are still in the table.
    virtual void BatchUndone() {}
};

// How one row moves. MoveRow runs inside the batch's transaction and a savepoint of the row's
// own: when it answers NotMoved or throws, what it wrote is undone.
class TRowMover {
public:
    virtual ~TRowMover() = default;
    virtual TMoveOutcome MoveRow() = 0;
    // The first message a row of the run had for the user ("" for none). No dialog may wait while
    // a batch is open, so the mover keeps it (Tell) and the caller shows it after the run: a run
    // shows one such box at most.
    QString FirstMessage;
    void Tell(const QString &text)
    {
        if (FirstMessage.isEmpty())
            FirstMessage = text;
    }
    // The text of the current row for the progress window's status bar ("" for none).
    virtual QString RowText() const { return {}; }
    // The mover's own counters (L7, L8, L9 of the progress window); the run puts them back to a
    // batch's start when that batch is undone.
    virtual std::array<int, 3> Counters() const { return {}; }
    virtual void SetCounters(const std::array<int, 3> &) {}
};
