#pragma once
// "Change Field Names": the wizard that renames columns of one table (and of its twins) and the
// settings files naming them. It chooses the table, lets the user edit the proposed names (typed,
// from a ".fld" file or the template database's standard names) and applies them all or nothing
// through RenameTableColumns (reports/model/fieldrename.h).
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class TChangeFieldsForm : public QDialog {
    Q_OBJECT
public:
    explicit TChangeFieldsForm(QWidget *parent = nullptr);
    ~TChangeFieldsForm() override;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    QComboBox *DbListCB = nullptr;
    QListWidget *ListBox1 = nullptr; // the proposed names, at the positions of FieldLst
    QLineEdit *Edit1 = nullptr;      // "Change Selected Field Name To:"
    QLineEdit *Edit2 = nullptr;      // "Selected Database:"
    QPushButton *UpdateBtn = nullptr, *LoadFileBtn = nullptr, *SaveFileBtn = nullptr, *LoadDefaultBtn = nullptr;
    QPushButton *ApplyBtn = nullptr;
    QPushButton *CloseBtn = nullptr, *PrevBtn = nullptr, *NextBtn = nullptr, *HelpBtn = nullptr;

    QStringList FieldLst; // the chosen table's columns now, in column order
    QString TableName;    // the chosen table; empty until one is chosen

    void FormShow();
    void DbListCBChange();
    void NextBtnClick();
    void PrevBtnClick();
    // ListBox1, the proposed names of "Step 2 - Change Field Names": the chosen one into Edit1.
    void ListBox1Click();
    void UpdateBtnClick();
    void LoadFromFileClick();
    void SaveToFileClick();
    void LoadDefaultClick();
    void ApplyChangesClick();
    void WebHelpClick();

    QStringList Proposals() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void TabChanged(int index);
    void UpdateNavigation();
    void SetProposals(const QStringList &names);
    void Reset();
};
