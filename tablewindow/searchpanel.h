#pragma once
// The tool strip's tab "Search": one column searched for a text, and the date filter over the
// window's date column. Its values enter every query the window builds; "Search" and "Clear" run
// a new one from page 1. The columns offered and the date column are the instance's
// (Settings.QuickSearchFields, DateFilterField, DateFilterLabel).
#include <QObject>

#include "tablewindow/tablemodule.h"

class QComboBox;
class QLabel;
class QPushButton;
class TDatePicker;

class TSearchPanel : public QObject, public TTableModule {
    Q_OBJECT
public:
    explicit TSearchPanel(TTableWindow &window) : TTableModule(window) {}

    QComboBox *FieldFindCB = nullptr;  // "Field to Search:"
    QComboBox *FindCB = nullptr;       // "Text to Find:", its list the texts searched, newest first
    QLabel *DateLabel = nullptr;       // "Date Added :"
    QComboBox *RadioGroup3 = nullptr;  // "ALL", "Less Than", "Equal To", "Greater Than"
    TDatePicker *DatePicker1 = nullptr;
    QPushButton *FindBtn = nullptr;    // "Search"
    QPushButton *BitBtn19 = nullptr;   // "Clear"

    void FindBtnClick();
    // BitBtn19 "Clear".
    void BitBtn19Click();
    // The advanced search's "Search" and "Clear": the date filter back to "ALL" and no column
    // chosen, so that a text typed here adds nothing until a column is chosen again (with
    // AdvancedSearchKeepsQuickField the text is emptied instead and the column stays).
    void ResetForAdvancedSearch();

    void Create() override;
    void Show() override;
    void AddConditions(TSearchConditions &conditions) override;
    void QueryFailed() override;
};
