/*
 * Builds the controls for replacing one field's values over the grid's rows, keeps the boxes in
 * step with the chosen field and mode, and carries out the run. ReplaceModeCBClick and
 * RepFieldCBClick call each other to settle which boxes show and to turn down modes that do not
 * fit the field. RepBtnClick checks the input, asks the user and then either hands the whole table
 * to ReplaceFieldInTable or walks the grid in ReplaceRowByRow. The walk lets events through, so
 * running_ and stopRequested_ link it to the buttons and to the closing window. After the run the
 * grid is queried again if its dataset is still open.
 */
#include "tablewindow/replacemodule.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <functional>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/datamodule/fieldreplace.h"
#include "core/values/messages.h"
#include "core/values/sqlutil.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/gridpause.h"
#include "tablewindow/tablewindow.h"

namespace {

// The position in this list is the mode number: Mode() returns the combo box's index and the code
// compares it with the rm constants. A new or moved entry needs the same change there.
const QStringList kModes = {
    QStringLiteral("Entire Field Contents"),    QStringLiteral("Substring Only"),
    QStringLiteral("Auto-Increment"),           QStringLiteral("Auto-Decrement"),
    QStringLiteral("Insert In Front"),          QStringLiteral("Append To End"),
    QStringLiteral("Remove File Path"),         QStringLiteral("Field With Another Field"),
    QStringLiteral("1st Letter To Upper Case"), QStringLiteral("All Letters To UPPER CASE"),
    QStringLiteral("All Letters To lower case"),
};

const QString kDateModeWarning = QStringLiteral("You cannot use the selected Replace Mode option with a Date field!");
const QString kNumericModeWarning =
    QStringLiteral("You cannot use the selected Replace Mode option with a Numeric field!");
const QString kWithLabel = QStringLiteral("Replace With:");

// Grid places of the tab's boxes.
constexpr int kFieldRow = 0, kModeRow = 1, kLabelColumn = 2, kBoxColumn = 3;

// The modes whose lower box holds a value: not the start number's modes, not those that take none.
bool TakesValue(int mode)
{
    switch (mode) {
    case rmAutoIncrement:
    case rmAutoDecrement:
    case rmRemoveFilePath:
    case rmFirstLetterUpper:
    case rmAllUpper:
    case rmAllLower:
        return false;
    // No mode (-1, after "Clear") also lands here, so a value box stays in sight until a mode is
    // chosen.
    default:
        return true;
    }
}

// The modes RepBtnClick may hand to ReplaceFieldInTable in one call. Auto-increment and
// auto-decrement are not among them, as their numbers follow the order of the grid's rows.
bool OneStatementMode(int mode)
{
    return mode == rmEntireField || mode == rmOtherField || mode == rmAllUpper || mode == rmAllLower;
}

// Hands the keys typed into a box to a test of the window's; a refused key is dropped.
class KeyFilter : public QObject {
public:
    // The parent owns the filter; the caller passes the watched box itself, so the two go
    // together.
    KeyFilter(QObject *parent, std::function<bool(QChar)> accept) : QObject(parent), accept_(std::move(accept)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            // Only a key that yields exactly one character is tested. Arrow keys and the like
            // carry no text and pass through.
            if (text.size() == 1 && !accept_(text.at(0)))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QChar)> accept_;
};

QPushButton *ReplaceButton(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    // In a dialog an auto-default button can be pressed by Enter from another box; a run that
    // changes many rows should not start that way.
    b->setAutoDefault(false);
    return b;
}

} // namespace

void TReplaceModule::Create()
{
    QVBoxLayout *tab = W.ToolTabLayout(QLatin1String(tabkeys::Replace));
    auto *row = new QHBoxLayout;
    grid_ = new QGridLayout;
    row->addLayout(grid_, 1);

    auto *fieldLabel = new QLabel(QStringLiteral("Replace Field :"));
    RepFieldCB = new QComboBox;
    RepFieldCB->setObjectName(QStringLiteral("RepFieldCB"));
    RepFieldCB->setMaxVisibleItems(16);
    RepFieldCB->setMinimumWidth(160);
    auto *modeLabel = new QLabel(QStringLiteral("Replace Mode:"));
    ReplaceModeCB = new QComboBox;
    ReplaceModeCB->setObjectName(QStringLiteral("ReplaceModeCB"));
    ReplaceModeCB->setMaxVisibleItems(12);
    ReplaceModeCB->addItems(kModes);
    RLabel18 = new QLabel;
    RLabel18->setObjectName(QStringLiteral("RLabel18"));
    RepSubstringEd = new QLineEdit;
    RepSubstringEd->setObjectName(QStringLiteral("RepSubstringEd"));
    RLabel5 = new QLabel(kWithLabel);
    RLabel5->setObjectName(QStringLiteral("RLabel5"));
    RepWithEd = new QLineEdit;
    RepWithEd->setObjectName(QStringLiteral("RepWithEd"));
    RepWithEd->installEventFilter(new KeyFilter(RepWithEd, [this](QChar c) { return RepWithEdKeyPress(c); }));
    RepWithDP = new TDatePicker;
    RepWithDP->setObjectName(QStringLiteral("RepWithDP"));
    RepWithDP->SetStartBlank(true);
    RepWithCB = new QComboBox;
    RepWithCB->setObjectName(QStringLiteral("RepWithCB"));
    RepWithCB->setMaxVisibleItems(16);
    grid_->addWidget(fieldLabel, kFieldRow, 0);
    grid_->addWidget(RepFieldCB, kFieldRow, 1);
    grid_->addWidget(modeLabel, kModeRow, 0);
    grid_->addWidget(ReplaceModeCB, kModeRow, 1);
    grid_->addWidget(RLabel5, kModeRow, kLabelColumn);
    // The three forms of the lower box share one place; one of them shows at a time.
    for (QWidget *box : {static_cast<QWidget *>(RepWithEd), static_cast<QWidget *>(RepWithDP),
                         static_cast<QWidget *>(RepWithCB)})
        grid_->addWidget(box, kModeRow, kBoxColumn);
    // This needs grid_ and both upper controls to exist already, so it comes after they are made.
    PlaceUpperBox(false);
    grid_->setColumnStretch(kBoxColumn, 1);

    auto *right = new QVBoxLayout;
    // Item 0 is the first record and item 1 the current one; RepBtnClick tests for 1.
    RStartFromRG = new TRadioGroup(QStringLiteral("Start From : "),
                                   {QStringLiteral("First Record"), QStringLiteral("Current Record")}, nullptr, 2);
    RStartFromRG->setObjectName(QStringLiteral("RStartFromRG"));
    RStartFromRG->SetItemIndex(0);
    right->addWidget(RStartFromRG);
    auto *counter = new QHBoxLayout;
    RecordLabel = new QLabel(QStringLiteral("Record # :"));
    RecordLabel->setObjectName(QStringLiteral("RecordLabel"));
    ReplaceLB1 = new QLabel;
    ReplaceLB1->setObjectName(QStringLiteral("ReplaceLB1"));
    counter->addWidget(RecordLabel);
    counter->addWidget(ReplaceLB1, 1);
    right->addLayout(counter);
    auto *buttons = new QHBoxLayout;
    RepBtn = ReplaceButton(QStringLiteral("RepBtn"), QStringLiteral("Replace"));
    RepClearBtn = ReplaceButton(QStringLiteral("RepClearBtn"), QStringLiteral("Clear"));
    StopRBtn = ReplaceButton(QStringLiteral("StopRBtn"), QStringLiteral("Stop"));
    for (QPushButton *b : {RepBtn, RepClearBtn, StopRBtn})
        buttons->addWidget(b);
    right->addLayout(buttons);
    right->addStretch();
    row->addLayout(right);
    RecordLabel->hide();
    ReplaceLB1->hide();
    // "Stop" is enabled only while a run is under way; RepBtnClick switches it on and its Restore
    // switches it off.
    StopRBtn->setEnabled(false);

    if (tab) {
        tab->addLayout(row);
        tab->addStretch();
    } else {
        // A window without the tab keeps the controls out of sight.
        auto *holder = new QWidget(&W);
        // The layout gives the controls a parent in the window, so Show and the handlers can go on
        // using their pointers.
        holder->setLayout(row);
        holder->hide();
    }

    // Choices of the user only: the handlers set the lists themselves without running again.
    QObject::connect(ReplaceModeCB, &QComboBox::activated, &W, [this] { ReplaceModeCBClick(); });
    QObject::connect(RepFieldCB, &QComboBox::activated, &W, [this] { RepFieldCBClick(); });
    QObject::connect(RepWithCB, &QComboBox::activated, &W, [this] { RepWithCBClick(); });
    QObject::connect(RepBtn, &QPushButton::clicked, &W, [this] { RepBtnClick(); });
    QObject::connect(RepClearBtn, &QPushButton::clicked, &W, [this] { RepClearBtnClick(); });
    QObject::connect(StopRBtn, &QPushButton::clicked, &W, [this] { StopRBtnClick(); });
}

// Refills the field lists with nothing selected but keeps a mode chosen earlier. Setting an index
// from code does not emit activated, so ReplaceModeCBClick is called at the end to bring the boxes
// in line.
void TReplaceModule::Show()
{
    const QStringList fields = Offered(W.Settings.FieldList);
    RepFieldCB->clear();
    RepFieldCB->addItems(fields);
    RepFieldCB->setCurrentIndex(-1);
    RepWithCB->clear();
    // With OtherFieldsOf set, the second list depends on the field chosen, so it stays empty here
    // and FillOtherFields fills it later.
    if (!OtherFieldsOf)
        RepWithCB->addItems(fields);
    RepWithCB->setCurrentIndex(-1);
    if (ReplaceModeCB->currentIndex() < 0)
        SetMode(rmEntireField);
    ReplaceModeCBClick();
}

// Leaves out the key field by default. A non-empty ExcludedFields replaces that default instead of
// adding to it: with only "Notes" listed, the key field is offered, so a window that sets the list
// must name its key too.
QStringList TReplaceModule::Offered(const QStringList &fields) const
{
    const QStringList left = ExcludedFields.isEmpty() ? QStringList{W.Settings.KeyField} : ExcludedFields;
    QStringList out;
    for (const QString &f : fields)
        if (!left.contains(f, Qt::CaseInsensitive))
            out << f;
    return out;
}

// The table and key column a field is written through. A window whose grid joins several tables
// can answer per field with TargetOf; otherwise each field belongs to the main table.
TReplaceTarget TReplaceModule::Target(const QString &field) const
{
    return TargetOf ? TargetOf(field) : TReplaceTarget{W.Settings.TableName, W.Settings.KeyField};
}

// Refills the second list for the field now chosen. The earlier choice is found again without
// regard to case; if it is no longer offered, findText gives -1 and nothing is selected.
void TReplaceModule::FillOtherFields()
{
    const QString chosen = OtherField();
    RepWithCB->clear();
    RepWithCB->addItems(Offered(OtherFieldsOf(ChosenField())));
    RepWithCB->setCurrentIndex(chosen.isEmpty() ? -1 : RepWithCB->findText(chosen, Qt::MatchFixedString));
}

// Works like "Stop": a run in progress sees the flag on its next pass. ReplaceRowByRow also tests
// whether the dataset is still open, as closing may take it away first.
void TReplaceModule::Closing() { stopRequested_ = true; }

// ---- the column's kind -----------------------------------------------------------------------------

bool TReplaceModule::IsDateField(const QString &field) const
{
    // An empty name, meaning no field chosen, is neither date nor numeric, so no mode is refused
    // before a field is picked.
    return !field.isEmpty() && W.ColumnKind(field) == FieldKind::Date;
}

bool TReplaceModule::IsNumericField(const QString &field) const
{
    return !field.isEmpty() && IsNumericKind(W.ColumnKind(field));
}

// Gives -1 when no mode is selected, which is the state after "Clear"; callers have to allow for
// it.
int TReplaceModule::Mode() const { return ReplaceModeCB->currentIndex(); }

void TReplaceModule::SetMode(int mode) { ReplaceModeCB->setCurrentIndex(mode); }

bool TReplaceModule::FieldChosen() const { return RepFieldCB->currentIndex() >= 0; }

QString TReplaceModule::ChosenField() const { return FieldChosen() ? RepFieldCB->currentText() : QString(); }

QString TReplaceModule::OtherField() const
{
    return RepWithCB->currentIndex() >= 0 ? RepWithCB->currentText() : QString();
}

// Moves the upper label and box between the field row and the mode row. In the mode row they share
// their cells with RLabel5 and the lower boxes, so the caller has to hide those.
void TReplaceModule::PlaceUpperBox(bool inLowerPlace)
{
    grid_->removeWidget(RLabel18);
    grid_->removeWidget(RepSubstringEd);
    const int row = inLowerPlace ? kModeRow : kFieldRow;
    grid_->addWidget(RLabel18, row, kLabelColumn);
    grid_->addWidget(RepSubstringEd, row, kBoxColumn);
}

// ---- the rules of the boxes ----------------------------------------------------------------------

void TReplaceModule::ReplaceModeCBClick()
{
    // Runs in two steps: a mode that does not suit the field falls back to rmEntireField with a
    // warning, then the boxes are laid out for the mode that remains. A date field takes two
    // modes, a numeric field four.
    const QString field = ChosenField();
    int mode = Mode();
    if (mode < 0) {
        // no mode after "Clear": nothing to refuse
    } else if (IsDateField(field) && mode != rmEntireField && mode != rmOtherField) {
        ShowMessage(MsgKind::Warning, kDateModeWarning);
        SetMode(rmEntireField);
    } else if (IsNumericField(field) && mode != rmEntireField && mode != rmAutoIncrement &&
               mode != rmAutoDecrement && mode != rmOtherField) {
        ShowMessage(MsgKind::Warning, kNumericModeWarning);
        SetMode(rmEntireField);
    }
    // Read again, because a refusal above may have changed the mode and the switch below must
    // follow the new one.
    mode = Mode();

    RLabel5->setText(kWithLabel);
    RLabel5->show();
    RepWithEd->show();
    RepWithDP->hide();
    RepWithCB->hide();
    // Chooses among the edit, the date picker and the list. The date check in there finds nothing
    // to refuse, since the mode was put right above, so the two handlers do not call each other
    // without end. The switch comes later because it may hide what this call shows.
    RepFieldCBClick();
    // Undoes the lower place that an earlier auto-increment or auto-decrement choice gave the
    // upper box.
    PlaceUpperBox(false);

    // An empty caption hides the upper label and its box together.
    auto upper = [this](const QString &caption) {
        RLabel18->setText(caption);
        RLabel18->setVisible(!caption.isEmpty());
        RepSubstringEd->setVisible(!caption.isEmpty());
    };
    auto lowerHidden = [this] {
        RLabel5->hide();
        RepWithEd->hide();
        RepWithDP->hide();
        RepWithCB->hide();
    };
    switch (mode) {
    case rmSubstring:
        upper(QStringLiteral("Substring To Replace:"));
        break;
    case rmAutoIncrement:
    case rmAutoDecrement: {
        // The start number takes the lower box's place.
        lowerHidden();
        // The lower controls are hidden first, as the upper box now moves into the same cells.
        PlaceUpperBox(true);
        upper(QStringLiteral("Start From:"));
        bool isInt = false;
        // The box may still hold a substring from another mode. "12" is kept as the start number,
        // while "abc" is cleared.
        RepSubstringEd->text().trimmed().toInt(&isInt);
        if (!isInt)
            RepSubstringEd->clear();
        break;
    }
    case rmInsertInFront:
        upper(QStringLiteral("Insert If Found:"));
        RLabel5->setText(QStringLiteral("Insert This Text:"));
        break;
    case rmAppendToEnd:
        upper(QStringLiteral("Append If Found:"));
        RLabel5->setText(QStringLiteral("Append This Text:"));
        break;
    case rmRemoveFilePath:
    case rmFirstLetterUpper:
    case rmAllUpper:
    case rmAllLower:
        upper({});
        lowerHidden();
        break;
    case rmOtherField:
        upper({});
        // The new value comes from the other field, so text or a date left from an earlier mode is
        // removed and does not travel into the run as the value.
        RepWithEd->clear();
        RepWithDP->ClearDate();
        break;
    default: // 0, and no mode after "Clear"
        upper({});
        break;
    }
}

// Shows the form of the lower box that fits the field: the list for rmOtherField, the picker for a
// date, the edit for other fields. Modes that take no value leave all three hidden.
void TReplaceModule::RepFieldCBClick()
{
    const QString field = ChosenField();
    const bool isDate = IsDateField(field);
    const int mode = Mode();
    if (isDate && mode >= 0 && mode != rmEntireField && mode != rmOtherField) {
        ShowMessage(MsgKind::Warning, kDateModeWarning);
        SetMode(rmEntireField);
        // The mode is rmEntireField by now, so when ReplaceModeCBClick calls back here the check
        // above passes and the layout is finished there; hence the return.
        ReplaceModeCBClick();
        return;
    }
    if (mode == rmOtherField) {
        RepWithCB->show();
        RepWithEd->hide();
        RepWithDP->hide();
        // The fields on offer depend on the field just chosen, so the list is built anew with each
        // change.
        if (OtherFieldsOf)
            FillOtherFields();
        else if (!OtherField().isEmpty() && !IsDateField(OtherField()))
            RepWithCB->setCurrentIndex(-1);
        return;
    }
    RepWithCB->hide();
    const bool takes = TakesValue(mode);
    RepWithDP->setVisible(isDate && takes);
    RepWithEd->setVisible(!isDate && takes);
}

// Drops a second field whose kind does not fit the first: a date field needs a date, a numeric
// field a number. A text field accepts any kind, and with either choice still open there is
// nothing to compare.
void TReplaceModule::RepWithCBClick()
{
    const QString field = ChosenField();
    const QString other = OtherField();
    if (field.isEmpty() || other.isEmpty())
        return;
    if (IsDateField(field) && !IsDateField(other)) {
        ShowMessage(MsgKind::Warning, QStringLiteral("You have to select a Date field from Replace With dropdown list!"));
        RepWithCB->setCurrentIndex(-1);
    } else if (IsNumericField(field) && !IsNumericField(other)) {
        ShowMessage(MsgKind::Warning,
                    QStringLiteral("You have to select a Numeric field from Replace With dropdown list!"));
        RepWithCB->setCurrentIndex(-1);
    }
}

bool TReplaceModule::RepWithEdKeyPress(QChar key) const
{
    if (!IsNumericField(ChosenField()))
        return true;
    // Backspace arrives as a character too and has to be let through, or typing could not be
    // corrected. Keys are judged singly, so "1-.2" can be typed; RepBtnClick checks the text as a
    // whole.
    return key.isDigit() || key == QLatin1Char('-') || key == QLatin1Char('.') || key == QLatin1Char('\b');
}

// With no field selected, "Replace" stops at its first check, so clearing alone cannot lead to a
// run without a mode.
void TReplaceModule::RepClearBtnClick()
{
    RepFieldCB->setCurrentIndex(-1);
    RepWithEd->clear();
    RepWithDP->ClearDate();
    SetMode(-1);
    RepSubstringEd->clear();
    RStartFromRG->SetItemIndex(0);
}

// ---- the run -----------------------------------------------------------------------------------------

void TReplaceModule::RepBtnClick()
{
    // ReplaceRowByRow processes events while it works, so a second call could arrive in the middle
    // of a run.
    if (running_)
        return;
    const QString field = ChosenField();
    if (field.isEmpty()) {
        ShowMessage(MsgKind::Warning, QStringLiteral("Replace Field not selected."));
        return;
    }
    const bool isNumeric = IsNumericField(field);
    const bool isDate = IsDateField(field);
    const int mode = Mode();
    if (isNumeric) {
        const QString typed = RepWithEd->text().trimmed();
        // A hidden edit means the mode takes no typed value, so its text is not judged. isHidden
        // asks about the box itself, not about whether its tab is in front. Empty text is let
        // through and only text that is not a number is refused.
        if (!RepWithEd->isHidden()) {
            if (!typed.isEmpty() && NormalizeNumberText(typed).isEmpty()) {
                ShowError(QStringLiteral("ERROR! You have to enter a number used to replace a numeric field."));
                return;
            }
        } else if (mode == rmOtherField && !RepWithCB->isHidden() && !IsNumericField(OtherField())) {
            // This also covers an open choice: OtherField() is then empty, and an empty name is
            // not numeric.
            ShowError(QStringLiteral("ERROR! You have to select a Numeric Field from Replace With dropdown list."));
            return;
        }
    }
    const QString question = QStringLiteral("This function can be Dangerous!\nWe suggest to run Backup function.\n"
                                            "Make sure you have selected correct Replace options. \n\n"
                                            "Are you sure you want to use Replace function?");
    if (ShowMessage(MsgKind::Warning, question, MbYes | MbNo) != MbYes)
        return;
    // The rows replaced are the whole result, not the part of it that has arrived.
    if (!W.WaitForAllRows())
        return;

    enum class Outcome { Completed, Interrupted, Failed } outcome = Outcome::Completed;
    QString failure;
    {
        // The pause, the wait cursor and Restore live only in this block, so all three have ended
        // before the closing messages appear and the grid is queried again.
        TGridPause pause(W);
        TWaitCursor wait;
        running_ = true;
        stopRequested_ = false;
        ReplaceLB1->clear();
        StopRBtn->setEnabled(true);
        RepBtn->setEnabled(false);
        // Puts the buttons and running_ back however the block is left, also by an exception that
        // the catch below does not take. Without it "Replace" could stay disabled.
        struct Restore {
            TReplaceModule &m;
            ~Restore()
            {
                m.running_ = false;
                m.StopRBtn->setEnabled(false);
                m.RepBtn->setEnabled(true);
            }
        } restore{*this};

        // The upper box serves two purposes: the text to look for, passed on in upper case, and
        // the start number of the auto modes. An empty box or one without a whole number counts
        // from 0.
        const QString substring = RepSubstringEd->text().toUpper();
        bool isInt = false;
        int startNumber = RepSubstringEd->text().trimmed().toInt(&isInt);
        if (!isInt)
            startNumber = 0;
        // For a date this is the picker's text. Only the whole-table way below turns it into the
        // SQL form; the row-by-row way passes the text as it stands.
        QString value = isDate ? RepWithDP->currentText() : RepWithEd->text();
        const QString other = OtherField();
        const TReplaceTarget target = Target(field);
        ClientDataSet &ds = W.GridData();
        const bool fromFirst = RStartFromRG->ItemIndex() != 1;
        // The row walk starts wherever the grid stands, so "First Record" is carried out by moving
        // there beforehand.
        if (fromFirst && ds.Active())
            ds.First();
        try {
            // The whole table is done in one call only if the run starts at the first record, the
            // mode allows it and the window does not object. "All Letters To UPPER CASE" from the
            // first record goes this way; from the current record it walks the rows, as the rows
            // above must stay untouched.
            if (fromFirst && OneStatementMode(mode) && (!WholeSearchAllowed || WholeSearchAllowed())) {
                // A blank picker has no date to convert, so its text goes on unchanged.
                if (isDate && !RepWithDP->IsBlank())
                    value = DateToSQLStr(RepWithDP->TheDate());
                ReplaceFieldInTable(mode, field, value, W.TableWhere(target.Table), isNumeric, isDate, target.Table,
                                    substring, other);
            } else if (!ReplaceRowByRow(target, field, mode, substring, startNumber, value, other)) {
                outcome = Outcome::Interrupted;
            }
        } catch (const DbError &e) {
            // Errors on single rows are caught and counted inside ReplaceRowByRow; what arrives
            // here, such as a failed whole-table replace, ends the run.
            outcome = Outcome::Failed;
            failure = e.Message();
        }
    }
    ClientDataSet &ds = W.GridData();
    if (ds.Active() && !ds.IsEmpty())
        ds.First();

    switch (outcome) {
    case Outcome::Interrupted:
        ShowMessage(MsgKind::Information, QStringLiteral("Replace function was interrupted!"));
        break;
    case Outcome::Completed:
        ShowMessage(MsgKind::Information, QStringLiteral("Replace function completed successfully!"));
        break;
    case Outcome::Failed:
        ShowError(failure);
        break;
    }
    RecordLabel->hide();
    ReplaceLB1->hide();
    ReplaceLB1->clear();
    // The grid still holds the values from before the run, so it is queried again, also after an
    // interrupted or failed run, which may have changed some rows. If the window closed the
    // dataset meanwhile, nothing is reloaded.
    if (ds.Active())
        W.RefreshWithNewQuery();
}

// Changes the records from the grid's current row to the end, one at a time. Returns true when the
// end is reached and false when the user stops the run or the dataset is closed; rows changed up
// to then stay changed.
bool TReplaceModule::ReplaceRowByRow(const TReplaceTarget &target, const QString &field, int mode,
                                     const QString &substring, int startNumber, const QString &value,
                                     const QString &other)
{
    RecordLabel->show();
    ReplaceLB1->show();
    ClientDataSet &ds = W.GridData();
    // No rows means nothing to do, which counts as completed.
    if (!ds.Active() || ds.IsEmpty())
        return true;
    const int startRow = ds.RecNo();
    int nextNumber = startNumber;
    int changed = 0;
    // Counts the failures of this walk alone; a whole-table run leaves the number of the last walk
    // in place.
    Errors = 0;
    // A record shown once per copy is changed once, wherever its copies stand on the page.
    QSet<QString> done;
    TRecordReplaceRun run;
    for (;;) {
        // Lets the "Stop" click, the closing of the window and the repainting of the counter get
        // through during the loop. Whatever runs here may change the state, so the dataset is
        // tested again right after.
        QCoreApplication::processEvents();
        // Closing the window closes the grid's dataset and asks the run to stop.
        if (!ds.Active())
            return false;
        // Taken before the row is handled and acted on after it: if "Stop" is clicked before row
        // 4, row 4 is still changed and the walk ends there.
        const bool last = stopRequested_;
        try {
            // The key belongs to the field's target table, which need not be the grid's own. Two
            // rows that share one title key lead to one change, made at the first of them.
            const QString key = ds.FieldByName(target.KeyField).AsString();
            if (!done.contains(key)) {
                // Entered before the attempt, so a record that fails is counted once and not tried
                // again at its next copy.
                done.insert(key);
                ReplaceFieldInRecord(changed, nextNumber, target.Table, substring, target.KeyField, other, value,
                                     field, mode, &run);
            }
        } catch (const DbError &) {
            ++Errors; // a row the value does not suit is passed over
        }
        if (last)
            return false;
        // Eof is known only after the move, so the end is tested here and the last row has been
        // handled by then.
        ds.Next();
        if (ds.Eof())
            return true;
        // Counts from the starting row: begun at record 5, the first move reaches record 6 and
        // shows 6 - 5 + 1 = 2, the row about to be handled. Skipped copies count as well.
        ReplaceLB1->setText(QString::number(ds.RecNo() - startRow + 1));
    }
}
