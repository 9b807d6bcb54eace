#pragma once
// The single-item web lookup on the Quick Add tab of the new-items and inventory windows: an ISBN
// box, the site list, "Search", a busy sign and a status line under the Quick Add panel. A found
// record fills the panel's fields through the field mapping (a target names a field by its
// label); then, when the title is already in the window's table, the status says so and the grid
// moves to the first row of that title. Both windows hide these controls whenever they are shown,
// so the lookup is there for code and tests only.
#include <QObject>
#include <QString>

#include "items/model/singleitemlookup.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TQuickPanes;
class TTableWindow;

class TQuickAddLookup : public QObject, public SingleItemLookupHost {
    Q_OBJECT
public:
    // table: the table the title is looked up in ("Item exists!" then says existsNotice).
    TQuickAddLookup(TTableWindow &window, TQuickPanes &panes, const QString &table, const QString &existsNotice);
    ~TQuickAddLookup() override;

    QLabel *IsbnLbl = nullptr;       // "ISBN, LCCN, UPC, ... :"
    QLineEdit *IsbnEd = nullptr;
    QComboBox *SiteCB = nullptr;     // "Search Web Site"
    QPushButton *SearchBtn = nullptr; // "Search"; "Stop" while a search runs
    QProgressBar *Animate1 = nullptr;
    QLabel *StatusBar2 = nullptr;    // the lookup's one-text status
    TSingleItemLookup Lookup;

    // "Search" (or "Stop" while a search runs).
    void SearchBtnClick();
    void SiteCBChange();
    // Hides every control of the lookup (the windows do when shown).
    void HideControls();

    void SetLookupStatus(const QString &text) override;
    void SetLookupBusy(bool busy) override;
    void ClearLookupFields() override;
    QStringList LookupFieldNames() const override;
    QString LookupFieldText(const QString &name) const override;
    void SetLookupFieldText(const QString &name, const QString &text) override;
    void LookupFollowUp(const TScript &script) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EnsureSetUp();

    TTableWindow &W;
    TQuickPanes &Q;
    QString table_;
    QString existsNotice_;
};
