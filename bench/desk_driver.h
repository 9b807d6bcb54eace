#pragma once
// The desk window driven as a person at the desk drives it, for the benchmarks that measure the
// desk (desk_bench, busyday_bench): the options of a library's desk on desk_bench's library, every
// question answered as by someone who goes on, and the scans and the process button sent straight
// to the window, each ending its turn of the event loop as a person's next key would.
#include <QString>

class QLineEdit;
class TCheckIOForm;
class TDM;

namespace deskdriver {

// The desk's options for desk_bench's library (fines, scanning by ENTER, a default loan of 14
// days, the barcode prefixes "B" and "I", no service), and the answers to its questions: every
// message OK, no sound, every override and warning answered to go on, a reserved copy lent with
// its reservations left.
void UseLibraryDesk(TDM &dm);

// Ends the turn: the driving sends events straight to the window, without an event loop; where
// a user's next key or click would come in a later turn of the loop, the turn ends here as it
// does there.
void EndOfTurn();

// The check-out page (0) or the check-in page (1) of the desk.
constexpr int kCheckOutPage = 0, kCheckInPage = 1;

class DeskDriver {
public:
    explicit DeskDriver(TCheckIOForm &desk) : desk_(desk) {}

    // Turns the desk to the page.
    void ToPage(int page);
    // The barcode edit box of the page shown.
    QLineEdit *Edit() const;
    // Types the code into the page's box and presses ENTER; the turn ends.
    void Scan(const QString &code);
    // The same in two steps: the code typed, then ENTER pressed.
    void Type(const QString &code);
    void Enter();
    // Presses the process button ("Check Out", "Check In"); the turn ends, and the automatic
    // processing the scan armed is stopped (the button was pressed at once).
    void Process();
    // After a check-out: the shown copy is out. After a check-in: it came back.
    bool Lent() const;
    bool Returned() const;
    // A copy lent to the borrower and taken back, untimed, then the desk's short keeping time
    // passed: every connection of the desk listens for DDL as after a desk's first scan of the
    // day, and what was heard of the DDL made before is behind it. Then the copy is lent and
    // taken back once more: the first answers of the listeners freed what their caches kept
    // before them, and the desk keeps its statements from here on, as on a desk that has lent
    // before. Needs an event loop.
    void WarmUp(const QString &borrowerCode, const QString &copyCode);

private:
    TCheckIOForm &desk_;
};

// Barcodes of desk_bench's library: borrower n and copy n.
QString BorrowerCode(int n);
QString CopyCode(int n);

} // namespace deskdriver
