#pragma once
// The frame the report designer (TPrintForm) and the label designer (TLabelForm) share: the tabs
// with the command panel beside them and the quick preview below, the Main tab's template choice,
// record choice and marker boxes, the Database tab over the custom views, the command panel's
// buttons, the design-mode switch of those buttons, and the window's placement in "prt.wnd".
//
// A designer builds its own tabs and panel order in its constructor from the pieces below, then
// calls LayOutFrame(). Hooks:
// - FormShow(): called once, as soon as the event loop runs after the window was first shown (the
//   caller has filled Caller by then); the window takes no input until it has returned.
// - DesignState(): what the user designs, as a template would keep it (the Main tab's choices of
//   a run left out). The window asks before it closes ("Close", Escape, the close box) when this
//   differs from what it was at the last KeepDesignState() (after a template was opened, a new one
//   begun or one saved); SaveDesign() then saves, false when nothing was saved.
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

#include "reports/designerfields.h"
#include "print/reportdocument.h"

class ClientDataSet;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QTabWidget;
class QToolBar;
class TQuickPreviewArea;
class TRadioGroup;
class TReportRuler;
struct TReportFieldList;

// "Select Printer": the printer set-up dialog. The default shows Qt's; tests install an answer.
using PrinterSetupHandler = std::function<bool(QPrinter &printer, QWidget *parent)>;
PrinterSetupHandler SetPrinterSetupHandler(PrinterSetupHandler handler);
// "Select Printer" of both designers: the set-up dialog, or "WARNING! No printers detected."
void SelectPrinter(QWidget *parent);

// The command panel's captions that name the designer's kind of template.
struct TDesignerCaptions {
    QString Organize, Image, Design, Save, Preview, Print;
    QString Unsaved; // the sentence asked with when the window closes over unsaved changes
    QString NoView;  // the warning of a save while a custom view is in use but none is chosen
};

class TDesignerForm : public QDialog {
    Q_OBJECT
public:
    ~TDesignerForm() override;

    // What the caller hands over (read once, when the window is shown).
    TDesignerFields Caller;
    void SetClientDataSet(ClientDataSet *dataSet) { Caller.SetClientDataSet(dataSet); }

    // The query in use and whether it is the Database tab's.
    bool UseSQLQuery = false;
    QString SQLQuery;
    // Page 1 as the quick preview shows it; set while a quick preview runs.
    ReportDocument PreviewDoc;
    bool QuickPreviewBusy = false;

    virtual void FormShow() = 0;
    virtual QByteArray DesignState() const = 0;
    virtual bool SaveDesign() = 0;
    bool InDesignMode() const { return designMode_; }
    // The design holds changes made since it was opened or last saved.
    bool DesignUnsaved() const { return !keptDesign_.isNull() && DesignState() != keptDesign_; }

    // ---- controls ----
    QTabWidget *PageControl1;
    QWidget *MainTab = nullptr, *DatabaseTab = nullptr;
    // Main
    QLabel *CategoryLbl, *DescLbl;
    QComboBox *TemplateCB;
    TRadioGroup *RecordRG, *PrintRecRG;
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
    TQuickPreviewArea *Preview;
    QToolBar *ZoomBar;
    QLineEdit *ZoomEd;
    QPrintPreviewWidget *PreviewWidget;
    TReportRuler *HRuler, *VRuler;
    QLabel *NoteLbl;

protected:
    // `previewNote` is the quick preview's note under page 1.
    TDesignerForm(const QString &objectName, const QString &title, const TDesignerCaptions &captions,
                  const QString &previewNote, QWidget *parent);

    // The Main tab: "<categoryCaption>" and "<templateCaption>" with the description under them,
    // then `rows` (a caption and its box each), the record choice ("Print :" all records is
    // `allRecords`), `below` (a row of the designer's own) and the marker boxes.
    QWidget *MakeMainTab(const QString &categoryCaption, const QString &templateCaption,
                         std::initializer_list<std::pair<QString, QWidget *>> rows, const QString &allRecords,
                         QLayout *below, const QString &printItemCaption);
    // The Database tab; `heading` (when given) stands above the view list.
    QWidget *MakeDatabaseTab(const QString &heading = QString());
    // The command panel: two groups of its controls with a gap between them.
    QWidget *MakeCommandPanel(std::initializer_list<QWidget *> first, std::initializer_list<QWidget *> second);
    // The tabs and the command panel on top, the quick preview below.
    void LayOutFrame(QWidget *commandPanel);

    // The marker boxes shown as the query allows (never when the caller hides them); a hidden box
    // is cleared.
    void ShowMarkers(const TReportFieldList &fields);
    bool UsePrintMarker() const;
    bool UsePrintItemMarker() const;
    // "From Current" chosen (and choosable: the caller has a key).
    bool FromCurrentChosen() const;

    // The commands of design mode shown or hidden; "Save with View" offered outside the custom
    // views' category and ticked for the main window. Leaving design mode shows the Main tab.
    void SetDesignCommands(bool on, bool customView);
    // A query of the Database tab that is no saved view can only be kept with the caller's query:
    // false (after the warning) when neither is there.
    bool CanSaveQuery();
    // "<what> exists. Do you want to overwrite it?" asked for an existing file.
    bool MayWrite(const QString &path, const QString &what);
    // No data field to run with: the error, and the fields' tab when it is shown.
    void NoDataFields(QWidget *fieldsTab);

    // The design as it stands counts as saved from here.
    void KeepDesignState() { keptDesign_ = DesignState(); }
    // A template just saved under `name`: chosen in the list with its description, and the design
    // kept as saved.
    void ShowSavedTemplate(const QString &name, const QString &desc);

    // The placement kept in "prt.wnd" of the settings folder.
    void LoadPlacement();
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QString unsavedText_;
    QString noViewText_;
    QByteArray keptDesign_;
    bool designMode_ = false;
    bool shown_ = false;
    bool placementSaved_ = false;
};
