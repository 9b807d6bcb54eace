#pragma once
// The report designer's design tabs, Data Fields, Options, Page, Fonts and Title, over a report
// settings model (reportsettings.h). The tabs show the model and hand every click and key to it;
// the rules live there. The designer window adds the five pages to its own tab control and
// listens to TitleChanged (its "Report Title (override) :" box) and ButtonsChanged (its
// "Print Report", "Preview Report" and "Save Report").
//
// "Change Font" opens the font dialog on the font last chosen; the colour, which Qt's font
// dialog does not offer, has a button of its own. Both dialogs go through seams for tests.
#include <QColor>
#include <QFont>
#include <QObject>
#include <functional>
#include <optional>

#include "reports/model/reportsettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

using FontChooser = std::function<std::optional<QFont>(const QFont &initial, QWidget *parent)>;
using ColorChooser = std::function<std::optional<QColor>(const QColor &initial, QWidget *parent)>;
// Install a chooser in place of the real dialog (an empty one restores it); return the previous.
FontChooser SetFontChooser(FontChooser chooser);
ColorChooser SetColorChooser(ColorChooser chooser);

class TReportSettingsTabs : public QObject {
    Q_OBJECT
public:
    // Adds the five pages to `tabs`; the model must outlive the tabs.
    TReportSettingsTabs(TReportSettings &model, QTabWidget *tabs);

    // Shows the model again (after a template was read or the settings were reset).
    void Refresh();
    // While set (the designer is showing, reading a template or resetting), the unit change and
    // the display of the selected included entry do nothing.
    bool Busy = false;

    QWidget *DataFieldsTab, *OptionsTab, *PageTab, *FontsTab, *TitleTab;

    // Data Fields
    QListWidget *ListBox1;
    QTreeWidget *ListBox2a;
    QPushButton *IncludeBtn, *InLineBtn, *IncAllBtn, *ExcludeBtn, *ExAllBtn, *MoveUpBtn, *MoveDownBtn;
    QLabel *WidthLbl, *WidthHintLbl;
    QLineEdit *FieldWidthEd;
    QPushButton *SetWidthBtn;
    QCheckBox *TotalCB;
    QComboBox *SortByCB;
    QCheckBox *GroupCB; // "Group Report by "Order By" Field", never shown
    QLineEdit *GroupByHEd;
    QPushButton *IncGroupByBtn, *BitBtn6z;

    // Options
    QRadioButton *PrintNamesRB, *NoNamesRB;
    QRadioButton *ColumnsRB, *RowsRB, *RowsNewPageRB;
    QRadioButton *PrintGridRB, *NoGridRB;
    QRadioButton *InchesRB, *CentimetersRB;

    // Page
    QLineEdit *LMarginEd, *RMarginEd, *TMarginEd, *BMarginEd;
    QLineEdit *PageWidthEd, *PageHeightEd;
    QComboBox *PageSizeCB;
    QRadioButton *PortraitRB, *LandscapeRB;
    QLabel *OrientationImg, *PaperImg;

    // Fonts
    QLineEdit *FontNameEd, *FontStyleEd, *FontSizeEd;
    QPushButton *ChangeFontBtn, *FontColorBtn;

    // Title
    QLineEdit *TitleEd;
    QRadioButton *FirstPageRB, *AllPagesRB;
    QRadioButton *NoPageNoRB, *PageNoTopRB, *PageNoBottomRB;

signals:
    void TitleChanged(const QString &title);
    void ButtonsChanged(bool canRun);

private:
    QWidget *MakeDataFields();
    QWidget *MakeOptions();
    QWidget *MakePage();
    QWidget *MakeFonts();
    QWidget *MakeTitle();
    // Runs a model action, then shows the model again.
    void Act(const std::function<void()> &action);
    void ShowFields();
    void ShowEntry();
    void ShowOrientation();
    void ChangeFontClick();
    void FontColorClick();

    TReportSettings &m_;
    bool showing_ = false;
};
