#pragma once
// The "Replace" tab of a table window: one column changed in many rows at once, in the eleven
// modes of the field-replace engine (core/datamodule/fieldreplace.h). Modes 0, 7, 9 and 10 from the first
// record change every row of the window's search in one statement; every other run walks the
// rows of the page shown one by one, letting events run so that "Stop" can end it. The tab's
// controls, their rules and the run are the same in every table window; the instance gives its
// table, key column and field list (TTableSettings), and a window of two levels says through the
// hooks below where each column is written.
#include <QString>
#include <QStringList>
#include <functional>

#include "tablewindow/tablemodule.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TDatePicker;
class TRadioGroup;

// Where a replaced column is written: the table, and the grid column whose value is the key of
// the row to change there.
struct TReplaceTarget {
    QString Table;
    QString KeyField;
};

class TReplaceModule : public TTableModule {
public:
    using TTableModule::TTableModule;

    // ---- the instance's hooks --------------------------------------------------------------------
    // Columns the two field lists leave out; empty: the key column alone.
    QStringList ExcludedFields;
    // The table and key of a column; unset: Settings.TableName by Settings.KeyField.
    std::function<TReplaceTarget(const QString &field)> TargetOf;
    // Whether the modes that need no row-by-row work may change the whole search in one
    // statement now; unset: always. A grid of joined rows walks its rows instead.
    std::function<bool()> WholeSearchAllowed;
    // The columns "Replace With" offers for a replace column in "Field With Another Field" (less
    // ExcludedFields); unset: the replace field list.
    std::function<QStringList(const QString &field)> OtherFieldsOf;

    void Create() override;
    void Show() override;
    void Closing() override;

    // ---- controls --------------------------------------------------------------------------------
    QComboBox *RepFieldCB = nullptr;    // "Replace Field :": the field list less the key
    QComboBox *ReplaceModeCB = nullptr; // "Replace Mode:": the eleven modes
    QLabel *RLabel18 = nullptr;         // the upper box's label
    QLineEdit *RepSubstringEd = nullptr; // substring, insert or append condition, start number
    QLabel *RLabel5 = nullptr;          // the lower box's label ("Replace With :")
    QLineEdit *RepWithEd = nullptr;     // the lower box as text
    TDatePicker *RepWithDP = nullptr;   // the lower box for a date column
    QComboBox *RepWithCB = nullptr;     // the lower box as the other column (mode 7)
    TRadioGroup *RStartFromRG = nullptr; // "Start From : ": "First Record", "Current Record"
    QLabel *RecordLabel = nullptr;      // "Record # :"
    QLabel *ReplaceLB1 = nullptr;       // the number of the row in work
    QPushButton *RepBtn = nullptr;      // "Replace"
    QPushButton *RepClearBtn = nullptr; // "Clear"
    QPushButton *StopRBtn = nullptr;    // "Stop"

    // ---- handlers ----------------------------------------------------------------------------------
    void ReplaceModeCBClick();
    void RepFieldCBClick();
    void RepWithCBClick();
    // A key typed into the text box: false drops it (a numeric column takes digits, "-", "." and
    // backspace only).
    bool RepWithEdKeyPress(QChar key) const;
    void RepClearBtnClick();
    void RepBtnClick();
    void StopRBtnClick() { stopRequested_ = true; }

    // The column's kind (TTableWindow::ColumnKind: the grid's dataset, else ClientDataSet3).
    bool IsDateField(const QString &field) const;
    bool IsNumericField(const QString &field) const;

    // The mode chosen; -1 after "Clear".
    int Mode() const;
    // The rows the last row-by-row run passed over because the value did not suit them.
    int Errors = 0;
    // A run walks the rows now.
    bool Running() const { return running_; }

private:
    // The upper box and its label beside the field list, or in the lower box's place (the start
    // number of modes 2 and 3).
    void PlaceUpperBox(bool inLowerPlace);
    void SetMode(int mode);
    bool FieldChosen() const;
    QString ChosenField() const;
    QString OtherField() const;
    // The field list less ExcludedFields (less the key without them).
    QStringList Offered(const QStringList &fields) const;
    TReplaceTarget Target(const QString &field) const;
    // "Replace With" filled for the chosen column by OtherFieldsOf, keeping its choice when listed.
    void FillOtherFields();
    // Walks the page from the current row to its end, each row of the target table once; false
    // when "Stop" ended it.
    bool ReplaceRowByRow(const TReplaceTarget &target, const QString &field, int mode, const QString &substring,
                         int startNumber, const QString &value, const QString &other);

    QGridLayout *grid_ = nullptr;
    bool stopRequested_ = false;
    bool running_ = false;
};
