#pragma once
// "Statistics": runs the ready-made queries of "stat.ini" (one section per statistic, its title
// under "name" and its SELECT under "sql"), shows a result's groups largest first, sorts it by a
// title click, prints it through the report designer and draws its ten largest groups in the
// chart window. A statistic only reads: its query runs read-only like every query of the grids.
#include <QDialog>
#include <functional>
#include <memory>

class DataSetTableModel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class SortedTitleModel;
class TChartForm;
class TIniFile;

class TStatForm : public QDialog {
    Q_OBJECT
public:
    explicit TStatForm(QWidget *parent = nullptr);
    ~TStatForm() override;

    void FormCreate();          // "stat.ini" of the settings folder
    void FormShow();
    void ComboBox1Click();      // the chosen statistic's title and query
    void BitBtn2Click();        // "Display"
    // DBGrid1, the result grid: a click on a title sorts by that column.
    void DBGrid1TitleClick(int column);
    void BitBtn10Click();       // "Print"
    void BitBtn3Click();        // "Chart"
    void BitBtn6aClick();       // "View Assistant"
    void FormClose();

    // Shows the chart window modally; tests answer it instead.
    using ChartRunner = std::function<void(TChartForm &chart)>;
    static ChartRunner SetChartRunner(ChartRunner runner);

    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;       // the statistic's title
    QPlainTextEdit *Memo1 = nullptr;  // its query
    QPushButton *BitBtn2 = nullptr, *BitBtn10 = nullptr, *BitBtn3 = nullptr, *BitBtn6a = nullptr, *CloseBtn = nullptr;
    QTableView *DBGrid1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    // The result's grid columns: the first 300 pixels wide, every other 200.
    void SetColumnWidths();
    // Runs the query into the temporary dataset, largest groups (last column) first.
    void ShowResult(const QString &sql);

    std::unique_ptr<TIniFile> StatIni;
    DataSetTableModel *model_ = nullptr;
    SortedTitleModel *titles_ = nullptr;
    QString shownSql_; // the query of the result on show
    bool shown_ = false;
    bool placementSaved_ = false;
};
