#pragma once
// "Print Report", the report designer and printer every printing window opens through the
// designers' calling protocol (core/widgets/designercall.h). It shows the caller's records (or a
// custom view's) as a report: a saved template in print mode (the Main tab only) or "NEW REPORT"
// in design mode (the settings tabs too), a quick preview of page 1 in the lower half, the whole
// report previewed, printed or written to files, templates saved into the caller's category and
// an image of page 1 for the main window's report lists.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "reports/designerfields.h"
#include "reports/quickpreview.h"
#include "reports/print/reportdocument.h"
#include "reports/reportsettings.h"

class ClientDataSet;
class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QTabWidget;
class QToolBar;
class QWidget;
class TRadioGroup;
class TReportSettingsTabs;

extern const char *const kNewReport; // "NEW REPORT"

// "Select Printer": the printer set-up dialog. The default shows Qt's; tests install an answer.
using PrinterSetupHandler = std::function<bool(QPrinter &printer, QWidget *parent)>;
PrinterSetupHandler SetPrinterSetupHandler(PrinterSetupHandler handler);
// "Select Printer" of both designers: the set-up dialog, or "WARNING! No printers detected."
void SelectPrinter(QWidget *parent);

class TPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintForm(QWidget *parent = nullptr);
    ~TPrintForm() override;

    // What the caller hands over (read once, when the window is shown).
    TDesignerFields Caller;
    void SetClientDataSet(ClientDataSet *dataSet) { Caller.SetClientDataSet(dataSet); }

    // The design tabs' settings, the query the report runs and whether it is a custom view's.
    TReportSettings Settings;
    bool UseSQLQuery = false;
    QString SQLQuery;
    // The window's busy flag (its Tag): set while it is shown, reads a template or resets.
    bool Busy = false;
    // Set while a quick preview runs.
    bool QuickPreviewBusy = false;
    // Page 1 as the quick preview shows it.
    ReportDocument PreviewDoc;

    // ---- handlers, by their names ----
    void FormShow();
    void TemplateCBChange();
    void DesignBtnClick();
    void CancelDesignBtnClick();
    void SaveBtnClick();
    void OrganizeBtnClick();
    void CustomViewsBtnClick();
    void CustViewsCBChange();
    void PreviewBtnClick();
    void PrintBtnClick();
    void QuickPreviewBtnClick();
    void SelectPrinterBtnClick();
    void ImageBtnClick();
    void WebHelpBtnClick();
    // The quick preview; `fromButton` reports an empty field choice, the automatic ones stay quiet.
    void QuickPreview(bool fromButton = false);
    // The width of the quick preview's page on screen, in pixels: the report image's width.
    int PreviewPageWidth() const;

    bool InDesignMode() const { return designMode_; }

    // ---- controls ----
    QTabWidget *PageControl1;
    QWidget *MainTab, *DatabaseTab;
    TReportSettingsTabs *Tabs;
    // Main
    QLabel *CategoryLbl, *DescLbl;
    QComboBox *TemplateCB;
    QLineEdit *RepTitleEd;
    TRadioGroup *RecordRG, *PrintRecRG;
    QLineEdit *FromPageEd, *ToPageEd;
    QCheckBox *PrintCB, *PrintCopyCB;
    // Database
    QComboBox *CustViewsCB;
    QPushButton *CustomViewsBtn;
    QPlainTextEdit *SQLQueryMemo;
    // Command panel
    QPushButton *OrganizeBtn, *ImageBtn, *DesignBtn, *CancelDesignBtn, *SaveBtn;
    QCheckBox *SaveViewCB;
    QPushButton *PreviewBtn, *QuickPreviewBtn, *CloseBtn, *WebHelpBtn, *SelectPrinterBtn, *PrintBtn;
    // Quick preview
    QToolBar *ZoomBar;
    QLineEdit *ZoomEd;
    QPrintPreviewWidget *PreviewWidget;
    TReportRuler *HRuler, *VRuler;
    QLabel *NoteLbl;
    TQuickPreviewArea *Preview;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QWidget *MakeMainTab();
    QWidget *MakeDatabaseTab();
    QWidget *MakeCommandPanel();
    QWidget *MakePreviewArea();
    void DoShow();
    void FillTemplateList();
    QString TemplatePath(const QString &name) const;
    // The field list of the query the report works on (the custom view's text or the caller's).
    void LoadFieldList();
    void ReadTemplate(const QString &path);
    void OpenTemplate(const QString &name);
    void NewReport();
    void ResetSettings();
    void SetDesignMode(bool on);
    void RefreshMarkers(bool showPrint, bool showPrintItem);
    // The Main tab's controls into the model, then the query the run needs.
    void TakeOverSettings();
    bool RunQuery(bool quickPreview);
    bool CanRun();
    // "Preview Report" or "Print Report" of the whole report.
    void RunReport(bool print);
    void ShowSettings();
    void UpdateZoomBox();

    bool designMode_ = false;
    bool shown_ = false;
    bool placementSaved_ = false;
};

