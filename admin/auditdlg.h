#pragma once
// "Inventory Audit": the barcodes of the copies found on the shelves, scanned or loaded from
// files, against the database; the copies neither scanned nor out on loan are listed, can be
// marked missing and printed. Opening the window starts a new audit (every audit mark cleared).
#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

// One listed copy: its key and title as shown, its inventory link and scanned barcode kept.
struct TAuditRow {
    qint64 Id = 0;
    QString Title;
    qint64 Idno = 0;
    QString Barcode;
};

// A list of the window ("ID", "Item"), held as plain rows so that a million of them fill quickly.
class TAuditListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Append(const QList<TAuditRow> &rows);
    void Clear();
    bool HasId(qint64 id) const;
    const QList<TAuditRow> &Rows() const { return rows_; }

private:
    QList<TAuditRow> rows_;
};

class TAuditDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAuditDlg(QWidget *parent = nullptr);
    ~TAuditDlg() override;

    QLineEdit *Edit1;
    QPushButton *SaveBtn, *LoadBtn, *CloseBtn;
    QPlainTextEdit *Memo1;
    QPushButton *ProcessBtn, *ClearBtn, *PrintBtn, *MarkMissingBtn;
    QTableView *ListView1, *ListView2, *ListView3; // scanned, missing, loaned
    TAuditListModel *Scanned, *Missing, *Loaned;
    QTimer *Timer1; // a typed or scanned code, 2 s after the last key
    QTimer *Timer3; // the start, once after showing

    QString BarcodeStr;
    bool BarcodesFromFile = false;
    int DuplicateCnt = 0, NotFoundCnt = 0;

    // A new audit: every copy's audit mark cleared, the loaned copies listed.
    void StartAudit();
    // "Clear" after its question.
    void ClearBtnClick();
    // Processes BarcodeStr (or, when fired by the timer, the text of Edit1).
    void Timer1Timer(bool fromTimer = true);
    void ProcessBtnClick();
    void MarkMissingBtnClick();
    void SaveBtnClick();
    void LoadBtnClick();
    void PrintBtnClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Copies of ITEMS with their titles where condition holds (values bound), in batches.
    void FillList(TAuditListModel *list, const QString &condition, const QVariantList &params = {});
    QList<TAuditRow> CopiesWhere(const QString &condition, const QVariantList &params);
    QString SelectCopies() const;
    void SetBusy(bool busy);
    bool shownOnce_ = false;
};
