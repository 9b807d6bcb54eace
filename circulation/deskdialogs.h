#pragma once
// The small modal dialogs of the circulation desk: the three warnings that offer a choice of
// action, the information box with a help button, and the desk's temporary options; with the two
// routines that wrap the most used ones (AskOverride, ShowInfoBox).
//
// The desk never creates these dialogs itself: it asks through the Desk... functions below, which
// show the real dialog unless a test has installed its own answers (SetDeskDialogs). The sounds
// that go with a question are played by these functions in either case, so tests hear them.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class TMaintInfoForm;
class TRadioGroup;

// What the three warnings share: a message, the choice "Select one of the following : " (the
// first choice preselected) and OK.
class TActionForm : public QDialog {
    Q_OBJECT
public:
    // The choice when closed with OK, else 0.
    int Answer() const;

    QLabel *MsgLabel;
    TRadioGroup *ActionRG;
    QPushButton *OKBtn;

protected:
    TActionForm(QWidget *parent, const char *name, const QString &caption, const QStringList &choices);
};

// "WARNING! This item cannot be checked in."
class TAction1Form : public TActionForm {
    Q_OBJECT
public:
    explicit TAction1Form(QWidget *parent = nullptr);
};

// "WARNING! This item cannot be checked out." The caller sets Title and Patron; the label is built
// when the dialog opens.
class TAction2Form : public TActionForm {
    Q_OBJECT
public:
    explicit TAction2Form(QWidget *parent = nullptr);
    void FormShow();

    QString Title;
    QString Patron;

protected:
    void showEvent(QShowEvent *event) override;
};

// "WARNING": the caller's message and the choice to override it (through AskOverride).
class TAction3Form : public TActionForm {
    Q_OBJECT
public:
    explicit TAction3Form(QWidget *parent = nullptr);
    // OK with "Perform the requested action (override)" chosen.
    bool Overridden() const { return Answer() == 1; }
};

// "Information" with a help link; it has no close box, so only "OK" ends it.
class TMsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TMsgForm(QWidget *parent = nullptr);
    // Opens HelpLink in the browser; nothing for an empty link. The box stays open.
    void HelpBtnClick();

    // Escape does nothing: the box has no close box.
    void reject() override;

    QString HelpLink;
    QLabel *MsgLabel;
    QPushButton *OKBtn;
    QPushButton *HelpBtn;
};

// "Check In/Out Options (temporary settings)".
class TOptIOForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptIOForm(QWidget *parent = nullptr);

    TRadioGroup *ScanModeRG;
    QCheckBox *ShowNotesFieldCB;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;
};

// The real dialogs, shown modally.
// Plays "error.wav" and asks the override question; true only for OK with the override chosen.
bool AskOverride(const QString &message, QWidget *parent = nullptr);
// The information box; answers its modal result.
int ShowInfoBox(const QString &message, const QString &helpLink, QWidget *parent = nullptr);

// What the kit dialog is asked and answers (TKitForm's public fields).
struct TKitRequest {
    QString KitId, KitName, KitBarcode;
    bool KitLoaned = false;
    bool IsLoan = false, IsReturn = false, IsReservation = false, IsRenewal = false;
    QString ItemId; // answer: the first member marked "+", or empty
};

// What the reservation dialog (TReserveActionDlg) is opened with and answers.
struct TReserveRequest {
    QString ItemIdNo, BasketId, BorrowerIdNo;
    QString Title;     // the item's title or the kit's name ("Reserved Kit :")
    bool IsKit = false;
    bool IsItemReturned = false;
    int CopiesAvail = -1; // below 0 not shown
    // Answers: the chosen action and the borrowers of the rows checked when "Continue" closed it.
    int Choice = 0;
    QStringList CheckedBorrowers;
};

// The desk's questions. An empty member shows the real dialog.
struct DeskDialogs {
    // The override question (after "error.wav"): true to break the rule.
    std::function<bool(const QString &message)> Override;
    // The information box: its modal result.
    std::function<int(const QString &message, const QString &helpLink)> InfoBox;
    // TAction1Form: 0 no action, 1 switch to check-out.
    std::function<int()> CheckInWarning;
    // TAction2Form: 0 no action, 1 check in and out.
    std::function<int(const QString &title, const QString &patron)> CheckOutWarning;
    // TKitForm: true when confirmed with "Yes"; request.ItemId is read back in any case.
    std::function<bool(TKitRequest &request)> Kit;
    // TOptIOForm: true on OK, with both values read back.
    std::function<bool(int &scanMode, bool &showNotesField)> Options;
    // TReserveActionDlg: request.Choice and request.CheckedBorrowers are read back.
    std::function<void(TReserveRequest &request)> Reservations;
    // TMaintInfoForm, filled by the desk: its modal result (the form's values are read back).
    std::function<int(TMaintInfoForm &form)> MaintInfo;
};

// Installs answers for the desk's questions; returns the previous set (tests restore it).
DeskDialogs SetDeskDialogs(DeskDialogs dialogs);

bool DeskAskOverride(const QString &message, QWidget *parent);
int DeskShowInfoBox(const QString &message, const QString &helpLink, QWidget *parent);
int DeskAskCheckInWarning(QWidget *parent);
int DeskAskCheckOutWarning(const QString &title, const QString &patron, QWidget *parent);
bool DeskAskKit(TKitRequest &request, QWidget *parent);
bool DeskAskOptions(int &scanMode, bool &showNotesField, QWidget *parent);
void DeskShowReservations(TReserveRequest &request, QWidget *parent);
int DeskAskMaintInfo(TMaintInfoForm &form);
