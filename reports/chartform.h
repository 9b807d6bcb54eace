#pragma once
// "Chart": a statistic's points drawn as a bar, pie or line chart, one of them shown at a time,
// and printed onto one page through the print layer. The statistics window fills the lists and
// the titles and shows it modally.
#include <QDialog>
#include <QStringList>

#include "print/reportdocument.h"

class QBarCategoryAxis;
class QChartView;
class QLineSeries;
class QPieSeries;
class QPushButton;
class QStackedBarSeries;
class QValueAxis;
class TRadioGroup;

class TChartForm : public QDialog {
    Q_OBJECT
public:
    explicit TChartForm(QWidget *parent = nullptr);

    // One name and one value text per point, in the same order; a value that is no number
    // charts 0.
    QStringList NameLst, ValueLst;
    QString Title, XAxisLabel, YAxisLabel;

    void FormShow();         // the points into the three series; the bar chart shown
    void ChartTypeRGClick(); // exactly the chosen series shown
    void BitBtn10Click();    // "Print"

    // The one-page document "Print" sends: the chart as a vector picture in the rectangle from a
    // tenth of the page's width in from the left, right and top, as tall as the window's shape
    // asks for at that width.
    ReportDocument ChartDocument(const PageSetup &setup) const;

    QChartView *Chart1 = nullptr;
    TRadioGroup *ChartTypeRG = nullptr; // "Bar Chart", "Pie Chart", "Line Chart"
    QPushButton *BitBtn10 = nullptr, *CloseBtn = nullptr;
    QStackedBarSeries *BarSeries = nullptr;
    QPieSeries *PieSeries = nullptr;
    QLineSeries *LineSeries = nullptr;
    QBarCategoryAxis *XAxis = nullptr;
    QValueAxis *YAxis = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool shown_ = false;
};
