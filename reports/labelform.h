#pragma once
// "Print Labels", the label designer every printing window opens through the designers' calling
// protocol (core/widgets/designercall.h). It shows a saved label template in print mode (the Main
// tab only) or "NEW LABELS" in design mode, edits the fields, body, header/footer, logo, barcode,
// page and stock settings of the template (TLabelRec), and saves, reopens and organises templates
// in the caller's category of the label catalogue. Its label stock comes from the stock files of
// the settings folder (reports/model/labelstock.h); page 1 of the labels shows in the window, and the
// whole run (reports/labelprint.h) goes to the preview, the printer or a file.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "reports/designerform.h"
#include "reports/model/labelrec.h"

class QListWidget;
class QSpinBox;
class QTimer;
class TLabelFieldList;
struct TLabelOptions;

extern const char *const kNewLabels; // "NEW LABELS"

class TLabelForm : public TDesignerForm {
    Q_OBJECT
public:
    explicit TLabelForm(QWidget *parent = nullptr);

    // The template being designed.
    std::unique_ptr<TLabelRec> LabelRec;
    QHash<QString, QChar> FieldLst; // every field of the query with its kind letter
    QStringList AllFields;          // "All Fields:" in query order, "$SPACE" last
    bool FIsLoading = false;
    qint32 BodyFontColor = 0, HFFontColor = 0;
    // Called 100 ms after the last design change while "Auto Update" is ticked, after a template
    // was chosen and when the window opens: the quick preview.
    std::function<void()> QuickPreviewHook;
    // Set while a stock file is read: the quick preview waits.
    bool FReadingStock = false;
    // The page size boxes as numbers, in the window's unit.
    double FPageWidth = 0, FPageHeight = 0;

    // ---- handlers, by their names ----
    void FormShow() override;
    void TemplateCBClick();
    void DesignBtnClick();
    void CancelBtnClick();
    // "Save Labels"; false when nothing was saved.
    bool SaveBtnClick();
    QByteArray DesignState() const override;
    bool SaveDesign() override { return SaveBtnClick(); }
    void BitBtn9Click();  // "Organize Labels"
    void BitBtn10Click(); // "Custom Views"
    void CustViewsCBClick();
    void BitBtn2Click(); // "Web Help"
    // PageControl1, the tabs "Main" to "Barcode": "Barcode" fills its field list.
    void PageControl1Change();
    void IncludeBtnClick();
    void IncludeLineBtnClick();
    void IncludeAllBtnClick();
    void ExcludeBtnClick();
    void ExcludeAllBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    void IncludedLBClick();
    void Button1Click(); // logo "Select"
    void CopiesEdExit();
    // Timer1 (100 ms, one shot): the quick preview after a change, with "Auto Update" on.
    void Timer1Timer();
    // Label stock and page.
    void LabelTypeClick();
    void AveryTypeChange(); // the stock state, loading the sheet type shown
    void SizeRGClick();
    void OrientationRGClick();
    void RadioGroup2Click(); // "Units Of Measure"
    // Output.
    void PrintBtnClick();
    void PreviewBtnClick();
    void QPreviewBtnClick();
    void SelectBtnClick();
    void BitBtn3Click(); // "Create Labels Image"
    // The quick preview; `fromButton` as the user's own request.
    void QuickPreview(bool fromButton = false);
    // The Label Type and Page tabs tell whether the sheet runs past the page (100 ms after a
    // change of the design, and when a template opens).
    void ShowSheetFit();
    // Tells, beside the fields and the body font, which fields the quick preview's labels had no
    // room for; hidden when every field found room.
    void ShowBodyFit(const QStringList &leftOut);
    // Before the labels are printed or previewed: a sheet that runs past the page is told (the
    // run goes on).
    void WarnIfSheetPassesPage();

    // The run's settings as the window shows them, lengths in inches.
    TLabelOptions TakeOverOptions() const;
    // A measure box in inches (a box that holds no number counts 0).
    double Inches(const QLineEdit *ed) const;
    bool InCentimeters() const;

    // Window <-> record (both directions of one mapping).
    void RecordToWindow();
    void WindowToRecord();
    void WindowToRecord(TLabelRec &r) const;

    // ---- controls of its own (the shared ones are TDesignerForm's) ----
    QWidget *FieldsTab, *PageTab, *LabelTypeTab, *BodyTab, *HFTab, *LogoTab, *BarcodeTab;
    // Main
    QLineEdit *CopiesEd, *FromLabelEd;
    QSpinBox *RecPerLabelEd;
    // Fields
    QListWidget *AllFieldsLB, *IncludedLB;
    QPushButton *IncludeBtn, *IncludeLineBtn, *IncludeAllBtn, *ExcludeBtn, *ExcludeAllBtn, *UpBtn, *DownBtn;
    QCheckBox *BoldCB, *ItalicCB, *UnderlineCB;
    TRadioGroup *JustRG;
    QLineEdit *PictureWidthEd;
    QCheckBox *SpaceNewLnCB, *SkipBlankCB, *NoWrapCB;
    // Page
    TRadioGroup *PgSizeRG, *PgOrientRG, *UnitsRG;
    QLineEdit *PgWidthEd, *PgHeightEd;
    // Label Type
    TRadioGroup *LabelTypeRG, *ShapeRG;
    QComboBox *AveryCB;
    QLineEdit *LabelWEd, *LabelHEd, *AcrossEd, *DownEd, *GapHEd, *GapVEd, *MarginLEd, *MarginTEd;
    // Body
    QLineEdit *BodyLEd, *BodyTEd, *FontNameEd, *FontStyleEd, *FontSizeEd;
    QPushButton *FontBtn;
    // Header/Footer
    QPlainTextEdit *HFMemo;
    QLineEdit *HFFontNameEd, *HFFontStyleEd, *HFFontSizeEd, *HFLeftEd, *HFTopEd;
    QPushButton *BitBtn7;
    // Logo
    QLineEdit *LogoLeftEd, *LogoTopEd, *LogoNameEd;
    QPushButton *Button1;
    // Barcode
    QComboBox *BarFieldCB, *BarTypeCB, *BarFontCB, *BarRotationCB, *BarSizeCB;
    QCheckBox *BarReadableCB;
    QLineEdit *BarFontScaleEd, *BarHeightScaleEd;
    // Command panel
    QCheckBox *AutoUpdateCB;
    QLabel *AveryLbl;
    QLabel *SheetFitLbl, *PageFitLbl; // "The sheet runs past the page: ..." (hidden while it fits)
    QLabel *FieldsFitLbl, *BodyFitLbl; // "The fields no longer fit on the label: ..." (hidden while they fit)
    QTimer *Timer1;

private:
    QWidget *MakeLabelMainTab();
    QWidget *MakeLabelDatabaseTab();
    QWidget *MakeFieldsTab();
    QWidget *MakePageTab();
    QWidget *MakeLabelTypeTab();
    QWidget *MakeBodyTab();
    QWidget *MakeHFTab();
    QWidget *MakeLogoTab();
    QWidget *MakeBarcodeTab();
    QWidget *MakeLabelCommandPanel();
    void FillTemplateList();
    // "Change Font" of the body or the header/footer into its boxes and style bits.
    void ChangeFont(QLineEdit *nameEd, QLineEdit *styleEd, QLineEdit *sizeEd, quint8 &style);
    // The font boxes under one another from `row` in `column`, their captions to the left and
    // "Change Font" below, which changes the record's `style`.
    void AddFontRows(QGridLayout *grid, int row, int column, QLineEdit *nameEd, QLineEdit *styleEd, QLineEdit *sizeEd,
                     QPushButton *button, quint8 TLabelRec::*style);
    QString TemplatePath(const QString &name) const;
    // Algorithm of applying the query: the field lists and marker boxes, then pruning.
    void ApplyQuery();
    void OpenTemplate();
    void NewLabels();
    void SetDesignMode(bool on);
    void ShowFieldLists(int selected);
    void UpdateButtons();
    // "Bar Code Field:": "NONE" and the included fields, `chosen` kept when listed.
    void FillBarFieldList(const QString &chosen);
    void DesignChanged();
    TLabelFieldList Model();
    // The family's sheet names into the list (the text stays); false when the file could not be
    // read (the family is then Custom).
    bool FillSheetList();
    void LoadSheet();
    void SetGeometryEditable(bool editable);
    // The page size boxes after "Page Size in Units": read-only with the paper's numbers for the
    // standard papers, editable for Custom.
    void SetPageBoxes();
    // False when the user stopped the query: nothing is to be printed then.
    bool RunQuery(bool quickPreview);
    bool CanRun();

    bool unitsCm_ = false; // the unit the measure boxes are in
};

// The barcode types of "Bar Code Type:", in the order their positions are stored.
const QStringList &LabelBarcodeTypes();
