#pragma once
// "Item Exists": asked when an item is added under a title the inventory already has. The user
// chooses between a new copy of the existing item, another item with its copy, or giving up; the
// item editor and the inventory window's quick add open it.
#include <QDialog>

class QLabel;
class QPushButton;
class TRadioGroup;

class TAddItemForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddItemForm(QWidget *owner = nullptr);
    ~TAddItemForm() override;

    // The choices of ActionRG, by index.
    enum Action { CopyOfExisting = 0, AnotherItem = 1, Abort = 2 };

    QLabel *TitleLabel;
    QLabel *TextLabel; // the bold question
    QLabel *IsbnCaption; // "ISBN #:"
    QLabel *IsbnLabel;
    TRadioGroup *ActionRG;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    // Title and ISBN of the existing item; showIsbn false hides the ISBN line.
    void SetItem(const QString &title, const QString &isbn, bool showIsbn = true);
    // ActionRG's index after OK, Abort after Cancel or the close box.
    int ChosenAction() const;

    // Hands the choice to the window registry's caller as the value "ActionRG".
    void done(int r) override;
};

// The open dialog (null when none is open).
extern TAddItemForm *AddItemForm;

// Shows "Item Exists" modally over owner and returns the chosen action (Abort after Cancel).
int AskItemExists(QWidget *owner, const QString &title, const QString &isbn, bool showIsbn = true);
