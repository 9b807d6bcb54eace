#pragma once
// Saved searches of a table window: the advanced search's conditions kept by name in the
// catalogue "filters.ini", under the window's category (its table name). "Load Search :" puts a
// search into the memo; "View :" above the grid does that and runs it at once. The two dialogs
// are the shared TSaveFilterForm and TOrgFilterForm.
#include <QObject>
#include <functional>

#include "tablewindow/tablemodule.h"

class QComboBox;
class QPushButton;
class TAdvancedSearch;

class TSavedSearches : public QObject, public TTableModule {
    Q_OBJECT
public:
    explicit TSavedSearches(TTableWindow &window) : TTableModule(window) {}

    QComboBox *LoadFilterCB = nullptr;  // "Load Search :"
    QPushButton *FSaveBtn = nullptr;    // "Save"
    QPushButton *FOrganizeBtn = nullptr; // "Organize"
    QComboBox *View1CB = nullptr;       // "View :" on the navigation strip
    QPushButton *ViewClearBtn = nullptr; // its "Clear": the advanced search's "Clear"

    // The categories the two lists hold, in order; each entry carries the index of its category
    // as its data. Empty: the window's own category alone. A window of two levels lists both
    // levels' searches whatever level it shows (the inventory: "INVENTORY", "INVENTORY+ITEMS").
    QStringList Categories;
    // The category of the entry chosen in list; "" with none.
    QString ChosenCategory(const QComboBox *list) const;
    // The category "Organize" opens on ("" = the window's own); its dialog switches categories.
    QString OrganizeCategory;
    // A window of two levels shows a chosen search at the level it was saved at: called with the
    // entry's category index once its text is in the memo (fromView: chosen in "View :", whose
    // choice in "Load Search :" is cleared already). Unset: "Load Search :" only fills the memo,
    // "View :" runs the search at once on the same page numbers.
    std::function<void(int category, bool fromView)> ShowSearch;

    void FillFilterLists();
    void LoadFilterCBClick();
    // View1CB, the "View :" box of the navigation row.
    void View1CBClick();
    void FSaveBtnClick();
    void FOrganizeBtnClick();
    void ClearLoadChoice();
    void ClearViewChoice();

    // The memo's text as it is kept: one line, line breaks as blanks, so that it loads back whole.
    static QString OneLine(const QString &text);

    void Create() override;
    void Show() override;

private:
    TAdvancedSearch *Advanced() const;
    QString Category() const;
    // The chosen search of list into the memo; with none chosen, the advanced "Clear" runs and
    // false is returned.
    bool TakeSearch(QComboBox *list);
    QStringList ListedCategories() const;
};
