#pragma once
// "Export Table": the rows of a window's search, or of a dataset handed over, to a delimited text
// file of chosen columns or to an XML file, written row by row by the export writers with a running
// count, "Close" turned "Abort" while it runs.
#include <QDialog>
#include <QString>

class ClientDataSet;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
struct TExportResult;
class TCharChoice;
class TFieldListsPanel;

class TExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportForm(QWidget *parent = nullptr);

    QString SQLQuery;                 // the rows to export, without ROWS; empty: Dataset's rows
    ClientDataSet *Dataset = nullptr; // its fields give the column list when it has any
    int FirstRecord = 1, LastRecord = 100;
    int ProgressMs = 100; // how often the count shows and events run

    void FormShow();
    void BitBtn1Click(); // "Export"
    void BitBtn3Click(); // "Next"
    void BitBtn4Click(); // "Previous"
    void BitBtn5Click(); // "Select File"
    bool Running() const { return running_; }

    QStackedWidget *PageControl1 = nullptr;
    QRadioButton *TextRB = nullptr, *XmlRB = nullptr;
    TFieldListsPanel *Lists = nullptr;
    TCharChoice *SeparatorChoice = nullptr, *DelimiterChoice = nullptr;
    QListWidget *AllFieldsLB = nullptr, *IncludedLB = nullptr;
    QPushButton *IncludeBtn = nullptr, *IncludeAllBtn = nullptr, *ExcludeBtn = nullptr,
                *ExcludeAllBtn = nullptr, *UpBtn = nullptr, *DownBtn = nullptr;
    QCheckBox *HeaderCB = nullptr;
    QRadioButton *TabsRB = nullptr, *CommasRB = nullptr, *SepOtherRB = nullptr;
    QLineEdit *SepOtherEd = nullptr;
    QRadioButton *NothingRB = nullptr, *QuotesRB = nullptr, *DelimOtherRB = nullptr;
    QLineEdit *DelimOtherEd = nullptr, *MemoDelimEd = nullptr;
    QRadioButton *PlainRB = nullptr, *Utf8RB = nullptr;
    QLineEdit *FileEd = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr,
                *BitBtn5 = nullptr;
    QLabel *StatusBar1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void UpdateButtons();
    void SetRunning(bool running);
    TExportResult Run();
    bool Progress(qint64 rows);

    bool shown_ = false, running_ = false, abort_ = false;
};
