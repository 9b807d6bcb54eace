#pragma once
// The inventory window, "INVENTORY Table": the table window over the inventory at two levels,
// one row per copy (ITEMS joined with its record, "Display Each Item" ticked, how it always opens)
// or one row per record (INVENTORY). Each level keeps its own key, columns, layout, default sort,
// saved searches and reports; the level decides them through the base's settings and hooks, and
// the copies are further searched by their next maintenance and calibration dates.
#include "inventory/inventoryquery.h"
#include "inventory/tablewindow/tablewindow.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class TGridFieldLists;
class TRadioGroup;

// Keys of the window's own tabs.
namespace libtabkeys {
inline constexpr const char *MaintSearch = "MaintSearch";
inline constexpr const char *CalSearch = "CalSearch";
inline constexpr const char *Maintenance = "Maintenance";
inline constexpr const char *Calibration = "Calibration";
} // namespace libtabkeys

class TLibForm : public TTableWindow {
    Q_OBJECT
public:
    explicit TLibForm(QWidget *parent = nullptr);

    // The values of one level, from the data module's column lists of the open database.
    static TTableSettings InventorySettings(bool eachCopy);

    // ---- controls ----------------------------------------------------------------------------
    QCheckBox *ItemsWithCopiesCB;   // "Display Each Item"
    QPushButton *KitsBtn;           // "Kits" (kits in use)
    // The two service searches: "Find Items with Maintenance :" / "... Calibration :".
    struct TServiceTab {
        TRadioGroup *Choices = nullptr;
        QSpinBox *Days = nullptr;   // 0..365
        QLabel *DaysLabel = nullptr; // "days"
        QPushButton *Search = nullptr;
        QPushButton *Clear = nullptr;
    };
    TServiceTab MaintTab, CalTab;   // BitBtn34/BitBtn33 and BitBtn46/BitBtn45
    // Under the grid: the copies of the current record and their loans, with the copy buttons.
    QPushButton *CopyAddBtn, *CopyEditBtn, *CopyDeleteBtn, *LostBtn;
    QTabWidget *CopiesPageControl;  // "Items", "Loans"
    QTableView *DBGrid2;            // copies
    QTableView *DBGrid3;            // loans

    bool EachCopy() const;
    TGridFieldLists *GridFields() const;
    // The query's values as the window stands.
    TInventoryQuery QueryState() const;

    // ---- handlers ----------------------------------------------------------------------------
    void ItemsWithCopiesCBClick();
    void ServiceSearchClick(bool calibration);  // "Search" of Maint. Search / Cal. Search
    void ServiceClearClick(bool calibration);   // "Clear"
    void ServiceChoiceClick(bool calibration);  // days shown for "in Less Than" / "in More Than"

    // ---- the base's hooks --------------------------------------------------------------------
    QString SelectList() const override;
    QString FromClause() const override;
    QString SqlColumn(const QString &field) const override;
    QString BuildQuery() override;
    QString TableWhere(const QString &table) const override;
    QString AllColumnsSelect() const override;

protected:
    void SetColumnWidths() override;
    void ShowInstance() override;
    void done(int result) override;

private:
    void BuildInventoryControls();
    TServiceTab BuildServiceTab(const QString &key, const QString &title, const QString &prefix);
    // The level's settings, lists and quick-search columns (the quiet steps of a level switch).
    void ApplyLevel(bool eachCopy);
    QStringList QuickSearchList(bool eachCopy) const;
    void TranslateGridLists();

    bool quietSwitch_ = false; // the level is being set without saving or loading
};
