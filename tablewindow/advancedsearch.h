#pragma once
// The tool strip's tab "Advanced Search": conditions built one by one into "Search Conditions :"
// (FilterSQLMemo), whose text is the user's own SQL and enters the query unchanged (the grid's
// query only reads). The columns offered are Settings.FieldList; a date column takes its value
// from a date box. The saved searches put their row into SavedSearchRow.
#include <QObject>

#include "tablewindow/tablemodule.h"

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TDatePicker;

class TAdvancedSearch : public QObject, public TTableModule {
    Q_OBJECT
public:
    explicit TAdvancedSearch(TTableWindow &window) : TTableModule(window) {}

    QComboBox *SearchFld1CB = nullptr;   // "Field :"
    QComboBox *OpCB = nullptr;           // "Condition :"
    QLineEdit *SearchText1Ed = nullptr;  // "Value :" for every column but dates
    TDatePicker *FilterDateDP = nullptr; // "Value :" for date columns
    QRadioButton *AndRG = nullptr;
    QRadioButton *OrRG = nullptr;
    QPushButton *IncludeBtn = nullptr;   // "Include =>"
    QPlainTextEdit *FilterSQLMemo = nullptr; // "Search Conditions :"
    QPushButton *ApplyBtn = nullptr;     // "Search"
    QPushButton *FClearBtn = nullptr;    // "Clear"
    QHBoxLayout *SavedSearchRow = nullptr; // "Load Search :", "Save", "Organize"
    // The category the memo's text was loaded from, as its index among the saved searches'
    // categories (TSavedSearches::Categories); 0 after "Clear".
    int MemoTag = 0;
    // "Search" and "Clear" empty "Text to Find:" instead of setting the date filter back to "ALL"
    // and the quick search's column to none (the inventory window).
    bool ClearsFindText = false;

    // SearchFld1CB, the "Field :" box: a date column shows the date box.
    void SearchFld1CBClick();
    void IncludeBtnClick();
    void ApplyBtnClick();
    void FClearBtnClick();
    // Whether the chosen column is a date column (the date box is shown for it).
    bool IsDateColumn() const;

    void Create() override;
    void Show() override;
    void FirstLoad() override;
    void AddConditions(TSearchConditions &conditions) override;
    void QueryFailed() override;

private:
    // The date filter and the quick search's column of the tab "Search" let go, as both buttons
    // of this tab do.
    void ResetOtherSearches();
};
