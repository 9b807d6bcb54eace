#pragma once
// "Import From Text File": the wizard that maps the columns of a delimited text file to a staging
// table's columns (INVENTORY_NEW or BORROWERS_NEW), previews the first records, keeps its settings
// in ".eit" templates and runs the import (reports/model/textimport.h) with a running count and
// "Cancel Import".
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TCharChoice;
class TFieldListsPanel;
struct TImportSettings;

class TExpImpDlg : public QDialog {
    Q_OBJECT
public:
    explicit TExpImpDlg(QWidget *parent = nullptr);
    ~TExpImpDlg() override;

    QString TableName = QStringLiteral("INVENTORY_NEW"); // the staging table that receives the rows
    int ProgressMs = 100;                                // how often the counts show and events run

    QStringList FieldNameLst; // the table's columns, in table order
    bool IsPreview = false;
    QString PreviewFile;

    void FormShow();
    void FormClose();
    void BitBtn5Click(); // "Next"
    void BitBtn4Click(); // "Previous"
    void SelectBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();
    void PreviewBtnClick();
    void OKBtnClick();     // "Start Import"
    void CancelBtnClick(); // "Cancel Import"
    void HelpBtnClick();
    bool Running() const { return running_; }
    // "Close": the settings remembered; while a run goes on it asks the run to stop instead.
    void reject() override;

    QStackedWidget *PageControl1 = nullptr;
    // Page 0.
    QLineEdit *FileEd = nullptr;
    QPushButton *SelectBtn = nullptr;
    QRadioButton *PlainRB = nullptr, *Utf8RB = nullptr;
    QPlainTextEdit *FileMemo = nullptr;
    // Page 1.
    TFieldListsPanel *Lists = nullptr;
    QCheckBox *FirstLineCB = nullptr;
    TCharChoice *SeparatorChoice = nullptr, *DelimiterChoice = nullptr;
    QLineEdit *MemoDelimEd = nullptr, *ReplaceEd = nullptr, *WithEd = nullptr;
    QComboBox *DateFormatCB = nullptr;
    QCheckBox *NotIfCB = nullptr;
    QComboBox *NotIfFieldCB = nullptr;
    QCheckBox *BarcodeBlankCB = nullptr, *SkipFirstLineCB = nullptr;
    QPlainTextEdit *PreviewMemo = nullptr;
    QPushButton *PreviewBtn = nullptr, *LoadBtn = nullptr, *SaveBtn = nullptr;
    // Page 2.
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
    QPlainTextEdit *NoteMemo = nullptr;
    QLabel *StatusPanel1 = nullptr, *StatusPanel2 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    // Always.
    QPushButton *BitBtn4 = nullptr, *BitBtn5 = nullptr, *CloseBtn = nullptr, *HelpBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void UpdateButtons();
    void ShowFileContents();
    bool CheckOtherBoxes();
    TImportSettings RunSettings() const;
    void SetRunning(bool running);
    bool Progress(const QString &status1, const QString &status2, qint64 done, qint64 total);
    void SetStatus(const QString &panel1, const QString &panel2);

    bool shown_ = false, running_ = false, cancel_ = false;
};
