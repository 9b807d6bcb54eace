#pragma once
// "Print Report", the report designer and printer every printing window opens through the
// designers' calling protocol (core/widgets/designercall.h). It shows the caller's records (or a
// custom view's) as a report: a saved template in print mode (the Main tab only) or "NEW REPORT"
// in design mode (the settings tabs too), a quick preview of page 1 in the lower half, the whole
// report previewed, printed or written to files, templates saved into the caller's category and
// an image of page 1 for the main window's report lists.
#include <QString>

#include "reports/designerform.h"
#include "reports/quickpreview.h"
#include "reports/model/reportsettings.h"
#include "reports/model/reporttemplate.h"

class QLineEdit;
class TReportSettingsTabs;

extern const char *const kNewReport; // "NEW REPORT"

class TPrintForm : public TDesignerForm {
    Q_OBJECT
public:
    explicit TPrintForm(QWidget *parent = nullptr);

    // The design tabs' settings.
    TReportSettings Settings;
    // The window's busy flag (its Tag): set while it is shown, reads a template or resets.
    bool Busy = false;

    // ---- handlers, by their names ----
    void FormShow() override;
    void TemplateCBChange();
    void DesignBtnClick();
    void CancelDesignBtnClick();
    // "Save Report"; false when nothing was saved.
    bool SaveBtnClick();
    QByteArray DesignState() const override;
    bool SaveDesign() override { return SaveBtnClick(); }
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

    // ---- controls of its own (the shared ones are TDesignerForm's) ----
    TReportSettingsTabs *Tabs;
    // Main
    QLineEdit *RepTitleEd;
    QLineEdit *FromPageEd, *ToPageEd;

private:
    QWidget *MakeReportMainTab();
    QWidget *MakeReportDatabaseTab();
    void ConnectCommands();
    void DoShow();
    void FillTemplateList();
    QString TemplatePath(const QString &name) const;
    // The field list of the query the report works on (the custom view's text or the caller's).
    void LoadFieldList();
    void ReadTemplate(const QString &path);
    void OpenTemplate(const QString &name);
    void NewReport();
    void ResetSettings();
    // The report works on the caller's query again (on the new-report query when the caller gave
    // none); true when that changed the query.
    bool UseCallerQuery();
    // What the template keeps of the query the report works on.
    TTemplateQuery TemplateQuery() const;
    void SetDesignMode(bool on);
    // The Main tab's controls into the model, then the query the run needs.
    void TakeOverSettings();
    // False when the user stopped the query: nothing is to be printed then. A query that failed
    // has said so; the run prints what the dataset holds.
    bool RunQuery(bool quickPreview);
    bool CanRun();
    // "Preview Report" or "Print Report" of the whole report.
    void RunReport(bool print);
    void ShowSettings();
    void UpdateZoomBox();
};

