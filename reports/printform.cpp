/*
 * Runs the window in which a report is chosen, designed, saved, previewed and printed. The design
 * lives in Settings, which the tabs object works on too: ShowSettings brings it to the widgets and
 * TakeOverSettings reads the window's own widgets back. The fields come from the caller's query or
 * from the text in SQLQueryMemo, as UseSQLQuery says. To run a report, TakeOverSettings must come
 * before RunQuery, and TReportPrint then works on DM->TmpClientDataSet. Busy is set while settings
 * are loaded, so that the quick preview waits for the end and does not run at every step.
 */
#include "reports/printform.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>

#include "core/files/catalogues.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/radiogroup.h"
#include "core/widgets/webhelp.h"
#include "reports/quickpreview.h"
#include "reports/designerparts.h"
#include "reports/formparts.h"
#include "reports/orgreps.h"
#include "print/reportoutput.h"
#include "print/reportpainter.h"
#include "reports/model/reportfields.h"
#include "reports/reportprint.h"
#include "reports/reportrun.h"
#include "reports/reportsettingstabs.h"
#include "reports/model/reporttemplate.h"
#include "reports/repsave.h"

// Both the first entry of TemplateCB and the mark in Caller.TempReportFile for a design that comes
// from no template. It is compared exactly, so both uses must keep the same text.
const char *const kNewReport = "NEW REPORT";

namespace {

const QString kCustomView = QStringLiteral("Custom View");

// The pattern also matches an empty text, so the user can leave a page box empty or type digits,
// with no sign and no upper limit. The validator belongs to the box and is deleted with it.
QLineEdit *PageBox(const QString &name)
{
    auto *ed = new QLineEdit;
    ed->setObjectName(name);
    ed->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), ed));
    ed->setMaximumWidth(60);
    return ed;
}

} // namespace

// ---- the window ----------------------------------------------------------------------------------

TPrintForm::TPrintForm(QWidget *parent)
    : TDesignerForm(QStringLiteral("PrintForm"), QStringLiteral("Print Report"),
                    {QStringLiteral("Organize Reports"), QStringLiteral("Create Report Image"),
                     QStringLiteral("Design Report"), QStringLiteral("Save Report"), QStringLiteral("Preview Report"),
                     QStringLiteral("Print Report"), QStringLiteral("The report has changes that are not saved."),
                     QStringLiteral("Report cannot be saved! Custom View is not selected.")},
                    QStringLiteral("Only 1st page is displayed. Click on Preview Report to display all pages."), parent)
{
    // The tabs come first because they create widgets used below: RepTitleEd, for one, is made in
    // MakeReportMainTab and must exist before TitleChanged is connected to it.
    MainTab = MakeReportMainTab();
    DatabaseTab = MakeReportDatabaseTab();
    PageControl1->addTab(MainTab, QStringLiteral("Main"));
    PageControl1->addTab(DatabaseTab, QStringLiteral("Database"));
    Tabs = new TReportSettingsTabs(Settings, PageControl1);
    Tabs->setParent(this);

    LayOutFrame(MakeCommandPanel({OrganizeBtn, ImageBtn, DesignBtn, CancelDesignBtn, SaveBtn, SaveViewCB},
                                 {PreviewBtn, QuickPreviewBtn, CloseBtn, WebHelpBtn, SelectPrinterBtn, PrintBtn}));
    ConnectCommands();

    connect(Tabs, &TReportSettingsTabs::TitleChanged, RepTitleEd, &QLineEdit::setText);
    connect(Tabs, &TReportSettingsTabs::ButtonsChanged, this, [this](bool canRun) {
        for (QPushButton *b : {PrintBtn, PreviewBtn, SaveBtn})
            b->setEnabled(canRun);
    });
}

QWidget *TPrintForm::MakeReportMainTab()
{
    RepTitleEd = new QLineEdit;
    RepTitleEd->setObjectName(QStringLiteral("RepTitleEd"));
    FromPageEd = PageBox(QStringLiteral("FromPageEd"));
    ToPageEd = PageBox(QStringLiteral("ToPageEd"));
    auto *pages = new QHBoxLayout;
    pages->addWidget(new QLabel(QStringLiteral("From Page :")));
    pages->addWidget(FromPageEd);
    pages->addWidget(new QLabel(QStringLiteral("To Page :")));
    pages->addWidget(ToPageEd);
    pages->addStretch();
    QWidget *tab = MakeMainTab(QStringLiteral("Category :"), QStringLiteral("Report :"),
                               {{QStringLiteral("Report Title (override) :"), RepTitleEd}},
                               QStringLiteral("All Disp. Records"), pages, QStringLiteral("Use PRINT ITEM marker"));
    connect(TemplateCB, &QComboBox::activated, this, [this] { TemplateCBChange(); });
    return tab;
}

QWidget *TPrintForm::MakeReportDatabaseTab()
{
    QWidget *tab = MakeDatabaseTab(QStringLiteral("Database / Record Selection :"));
    connect(CustViewsCB, &QComboBox::activated, this, [this] { CustViewsCBChange(); });
    connect(CustomViewsBtn, &QPushButton::clicked, this, [this] { CustomViewsBtnClick(); });
    return tab;
}

void TPrintForm::ConnectCommands()
{
    connect(OrganizeBtn, &QPushButton::clicked, this, [this] { OrganizeBtnClick(); });
    connect(ImageBtn, &QPushButton::clicked, this, [this] { ImageBtnClick(); });
    connect(DesignBtn, &QPushButton::clicked, this, [this] { DesignBtnClick(); });
    connect(CancelDesignBtn, &QPushButton::clicked, this, [this] { CancelDesignBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
    connect(QuickPreviewBtn, &QPushButton::clicked, this, [this] { QuickPreviewBtnClick(); });
    connect(WebHelpBtn, &QPushButton::clicked, this, [this] { WebHelpBtnClick(); });
    connect(SelectPrinterBtn, &QPushButton::clicked, this, [this] { SelectPrinterBtnClick(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
}

void TPrintForm::UpdateZoomBox()
{
    Preview->SetInches(Settings.UseInches);
}

int TPrintForm::PreviewPageWidth() const { return Preview->PageWidth(); }

// ---- showing -------------------------------------------------------------------------------------

void TPrintForm::FormShow()
{
    // DoShow runs with Busy set, and the guard finishes the job however DoShow ends. Busy has to
    // be cleared before QuickPreview, which returns at once while it is set, and KeepDesignState
    // comes last so that it keeps the report as loaded and not a half-filled one.
    Busy = Tabs->Busy = true;
    const auto finish = qScopeGuard([this] {
        Busy = Tabs->Busy = false;
        ShowSettings();
        QuickPreview();
        LoadPlacement();
        KeepDesignState();
    });
    DoShow();
}

void TPrintForm::DoShow()
{
    SetFormFont(this, DM->FontLarge);
    Settings.FontName = QStringLiteral("Tahoma");
    Settings.FontStyle = QStringLiteral("Regular");
    Settings.FontSize = QStringLiteral("10");
    PrintCopyCB->setText(QStringLiteral("Use PRINT ITEM marker"));

    const QString &category = Caller.ReportCategory;
    const QString &temp = Caller.TempReportFile;
    UseSQLQuery = category == kCustomView;
    FillTemplateList();
    CategoryLbl->setText(category);
    DescLbl->setText(Catalogues().GetReportDesc(category, temp));
    FillCustomViewList(CustViewsCB);

    if (Caller.SQLQuery0.isEmpty()) {
        UseSQLQuery = true;
        if (temp == QLatin1String(kNewReport) && SQLQueryMemo->toPlainText().isEmpty())
            SQLQueryMemo->setPlainText(NewReportQuery());
    }
    if (temp == QLatin1String(kNewReport) || temp.isEmpty())
        Settings.SetLayout(TReportLayout::Columns);

    LoadFieldList();
    // A new report starts with up to three columns, so that the preview has something to show: of
    // five fields the first three are included, of two fields both. Included was empty, so entry i
    // and width i belong to the same field.
    if (temp == QLatin1String(kNewReport) && Settings.Included.isEmpty()) {
        for (int i = 0; i < std::min<qsizetype>(3, Settings.AllFields.size()); ++i) {
            Settings.Included << Settings.AllFields[i].Name;
            Settings.WidthLst[i] = QStringLiteral("2");
        }
    }

    Settings.SetPageSize(Settings.PageSize);
    for (QString *margin : {&Settings.LMargin, &Settings.RMargin, &Settings.TMargin, &Settings.BMargin})
        *margin = QStringLiteral("0.5");
    PageControl1->setCurrentWidget(MainTab);

    // The template is read after the field list and the defaults above, so what it holds replaces
    // them. Busy is still set, so ReadTemplate leaves the quick preview to FormShow.
    if (!temp.isEmpty() && QFileInfo::exists(TemplatePath(temp)))
        ReadTemplate(TemplatePath(temp));
    if (Caller.SelectAllFields && !Settings.AllFields.isEmpty())
        Settings.IncludeAll();

    SetDesignMode(temp == QLatin1String(kNewReport));
    RecordRG->setEnabled(!Caller.KeyField.isEmpty());
}

// The new report's entry is put in first and so has index 0, which NewReport and OpenTemplate rely
// on when they select it by number. A TempReportFile that is not in the list gives -1, and nothing
// is selected.
void TPrintForm::FillTemplateList()
{
    QStringList names;
    Catalogues().GetReportNames(&names, Caller.ReportCategory == kCustomView ? kCustomView : Caller.ReportCategory);
    const QSignalBlocker blocker(TemplateCB);
    TemplateCB->clear();
    TemplateCB->addItem(QString::fromLatin1(kNewReport));
    TemplateCB->addItems(names);
    TemplateCB->setCurrentIndex(TemplateCB->findText(Caller.TempReportFile, Qt::MatchExactly));
}

QString TPrintForm::TemplatePath(const QString &name) const { return ReportTemplatePath(DbDir, name); }

// Runs the query in force to learn its fields and puts them in Settings. A query that was stopped
// or failed still gives a list, without fields and with NONE as its one grouping, so that callers
// go on normally; QuickPreview makes no page when AllFields is empty.
void TPrintForm::LoadFieldList()
{
    const QString query = UseSQLQuery ? SQLQueryMemo->toPlainText() : Caller.SQLQuery0;
    TReportFieldList list;
    try {
        list = LoadReportFieldList(query, Caller.HidePrintMarkers, this);
    } catch (const TReportQueryCancelled &) {
        // Stopped by the user: a report without fields, and no error.
        list = TReportFieldList();
        list.GroupBy = QStringList{QStringLiteral("NONE")};
    } catch (const std::exception &e) {
        // A query of a template or a view that does not run (or is no query at all): its error,
        // and a report without fields.
        ShowError(QStringLiteral("ERROR! ") + QString::fromUtf8(e.what()));
        list = TReportFieldList();
        list.GroupBy = QStringList{QStringLiteral("NONE")};
    }
    Settings.LoadFields(list);
    ShowMarkers(list);
    ShowSettings();
}

// The opposite direction of TakeOverSettings: the widgets are set from Settings. Call it after
// Settings has been changed in code, or the tabs, the title box and the run buttons keep showing
// the old state.
void TPrintForm::ShowSettings()
{
    Tabs->Refresh();
    RepTitleEd->setText(Settings.TitleOverride);
    const bool canRun = Settings.Buttons().Run;
    for (QPushButton *b : {PrintBtn, PreviewBtn, SaveBtn})
        b->setEnabled(canRun);
    UpdateZoomBox();
}

// ---- templates -----------------------------------------------------------------------------------

void TPrintForm::ReadTemplate(const QString &path)
{
    // The old value is put back at the end, not simply false: called from DoShow, the window is
    // still loading and stays Busy; called from OpenTemplate, it becomes free again and the
    // preview is made here.
    const bool wasBusy = Busy;
    Busy = Tabs->Busy = true;
    const auto finish = qScopeGuard([this, wasBusy] {
        // Whatever was read, the font boxes are never left empty.
        if (Settings.FontName.isEmpty())
            Settings.FontName = QStringLiteral("Tahoma");
        if (Settings.FontStyle.isEmpty())
            Settings.FontStyle = QStringLiteral("Regular");
        if (Settings.FontSize.isEmpty())
            Settings.FontSize = QStringLiteral("10");
        Busy = Tabs->Busy = wasBusy;
        ShowSettings();
        if (!wasBusy)
            QuickPreview();
    });
    TReportTemplateReader reader(path);
    if (!reader.Readable()) {
        ShowError(reader.Error());
        return;
    }
    // The template's query is settled before Apply, because LoadFieldList loads a new field list
    // into Settings and the template's entries have to be set on top of that list.
    const TTemplateView view = ResolveTemplateView(reader.Query(), Caller.IsFromMainWindow, CustomViewSQL);
    if (view.UseSQLQuery) {
        UseSQLQuery = true;
        CustViewsCB->setCurrentIndex(view.ViewName.isEmpty() ? -1 : CustViewsCB->findText(view.ViewName, Qt::MatchExactly));
        SQLQueryMemo->setPlainText(view.SQLText);
        if (!view.SQLText.isEmpty())
            LoadFieldList();
    } else if (UseCallerQuery()) {
        // The previous template's view or hidden query must not print in place of the caller's rows.
        LoadFieldList();
    }
    reader.Apply(Settings);
    if (!reader.Warning().isEmpty())
        ShowMessage(MsgKind::Warning, reader.Warning());
}

void TPrintForm::TemplateCBChange()
{
    const QString name = TemplateCB->currentText();
    DescLbl->setText(Catalogues().GetReportDesc(Caller.ReportCategory, name));
    if (Busy || TemplateCB->currentIndex() < 0)
        return;
    OpenTemplate(name);
}

void TPrintForm::OpenTemplate(const QString &name)
{
    if (name == QLatin1String(kNewReport)) {
        NewReport();
        return;
    }
    const QString path = TemplatePath(name);
    if (!QFileInfo::exists(path)) {
        ShowError(QStringLiteral("ERROR! Report: ") + name + QStringLiteral(" does not exist."));
        const QSignalBlocker blocker(TemplateCB);
        TemplateCB->removeItem(TemplateCB->currentIndex());
        TemplateCB->setCurrentIndex(0);
        return;
    }
    ReadTemplate(path);
    // ReadTemplate has filled the title box by now, so TakeOverSettings reads the template's own
    // title back, together with the window's record, page and marker choices. KeepDesignState must
    // follow it; otherwise a later take-over could look like a change of the design.
    TakeOverSettings();
    KeepDesignState();
}

void TPrintForm::NewReport()
{
    {
        const QSignalBlocker blocker(TemplateCB);
        TemplateCB->setCurrentIndex(0);
    }
    Caller.TempReportFile = QString::fromLatin1(kNewReport);
    DescLbl->clear();
    ResetSettings();
    Busy = Tabs->Busy = true;
    LoadFieldList();
    if (Settings.Included.isEmpty()) {
        for (int i = 0; i < std::min<qsizetype>(3, Settings.AllFields.size()); ++i) {
            Settings.Included << Settings.AllFields[i].Name;
            Settings.WidthLst[i] = QStringLiteral("2");
        }
    }
    Busy = Tabs->Busy = false;
    ShowSettings();
    QuickPreview();
    SetDesignMode(true);
    KeepDesignState();
}

void TPrintForm::ResetSettings()
{
    const bool wasBusy = Busy;
    Busy = Tabs->Busy = true;
    Settings.ExcludeAll();
    Settings.PrintFieldNames = true;
    Settings.SetLayout(TReportLayout::Columns);
    Settings.PrintGrid = true;
    Settings.UseInches = true;
    for (QString *margin : {&Settings.LMargin, &Settings.RMargin, &Settings.TMargin, &Settings.BMargin})
        *margin = QStringLiteral("0.5");
    Settings.PageSize = TReportPageSize::Letter;
    Settings.PageWidth.clear();
    Settings.PageHeight.clear();
    Settings.SetPageSize(TReportPageSize::Letter);
    Settings.FontName.clear();
    Settings.FontStyle.clear();
    Settings.FontSize.clear();
    Settings.FontChosen = false;
    Settings.SetTitle(QString());
    Settings.TitleOnAllPages = false;
    Settings.PageNoAndDate = TPageNoAndDate::None;
    Settings.GroupByHLst.clear();
    Settings.SetGroupBy(QStringLiteral("NONE"));
    UseCallerQuery();
    Busy = Tabs->Busy = wasBusy;
}

// Goes back to the caller's query and tells whether that changed anything, so that ReadTemplate
// runs the query again only when needed. With a caller's query, a view in use before means that
// the flag goes from true to false and the result is true; if the flag was already false and the
// memo empty, both are as before and the result is false.
bool TPrintForm::UseCallerQuery()
{
    const bool wasSQLQuery = UseSQLQuery;
    const QString wasText = SQLQueryMemo->toPlainText();
    UseSQLQuery = false;
    SQLQueryMemo->clear();
    CustViewsCB->setCurrentIndex(-1);
    // Without a query of the caller (the main window's "Custom View") the report works on the
    // inventory, as when the window opened on "NEW REPORT".
    if (Caller.SQLQuery0.isEmpty()) {
        UseSQLQuery = true;
        SQLQueryMemo->setPlainText(NewReportQuery());
    }
    return UseSQLQuery != wasSQLQuery || SQLQueryMemo->toPlainText() != wasText;
}

// ---- modes ---------------------------------------------------------------------------------------

void TPrintForm::SetDesignMode(bool on)
{
    const bool customView = Caller.ReportCategory == kCustomView;
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget *page = PageControl1->widget(i);
        // Main is shown in both modes. With design off it is the only tab; with design on the
        // others join it, Database just for the Custom View category.
        const bool visible = page == MainTab || (on && (page != DatabaseTab || customView));
        PageControl1->setTabVisible(i, visible);
    }
    SetDesignCommands(on, customView);
    if (!on)
        return;
    PageControl1->setCurrentWidget(customView ? DatabaseTab : Tabs->DataFieldsTab);
    Settings.SelectEntry(Settings.Included.isEmpty() ? -1 : 0);
    ShowSettings();
}

void TPrintForm::DesignBtnClick() { SetDesignMode(true); }

// Switches the tabs and commands back and no more: SetDesignMode returns before it touches
// Settings, so the edits made stay in force.
void TPrintForm::CancelDesignBtnClick() { SetDesignMode(false); }

// ---- commands ------------------------------------------------------------------------------------

void TPrintForm::OrganizeBtnClick()
{
    TOrgReportsForm form(this);
    // Must be set before exec, since the dialog reads it when it is shown. IsLabels stays at its
    // default of false, so the dialog works on report templates.
    form.DbName = Caller.ReportCategory;
    form.exec();
}

void TPrintForm::CustomViewsBtnClick() { ExecChildWindow(ChildWindow::TCustomViewForm, this, TChildModes()); }

void TPrintForm::CustViewsCBChange()
{
    if (CustViewsCB->count() == 0 || CustViewsCB->currentIndex() < 0)
        return;
    Settings.ExcludeAll();
    SQLQueryMemo->setPlainText(CustomViewSQL(CustViewsCB->currentText()));
    UseSQLQuery = true;
    SQLQuery = SQLQueryMemo->toPlainText();
    LoadFieldList();
    // With everything excluded above, the first field is included so that the new view has a
    // column to preview.
    if (Settings.Included.isEmpty() && !Settings.AllFields.isEmpty()) {
        Settings.SelectField(0);
        Settings.IncludeSelected();
    }
    ShowSettings();
    QuickPreview();
}

// Returns true only once the template file is written; a query that cannot be saved, a cancelled
// dialog, an empty name, a refused write and a failed write all give false.
bool TPrintForm::SaveBtnClick()
{
    TakeOverSettings();
    if (!CanSaveQuery())
        return false;
    TRepSaveForm form(this);
    form.ReportCategory = Caller.ReportCategory;
    if (form.exec() != QDialog::Accepted)
        return false;
    TakeOverSettings();
    const QString name = form.ReportName();
    if (name.isEmpty())
        return false;
    const QString desc = DescriptionLine(form.Memo1->toPlainText());

    const QString path = TemplatePath(name);
    if (!MayWrite(path, QStringLiteral("Report : ") + name))
        return false;
    if (!WriteReportTemplate(path, Settings, TemplateQuery())) {
        ShowError(QStringLiteral("ERROR! Report: ") + name + QStringLiteral(" could not be saved to ") + path + '.');
        return false;
    }
    // The catalogue is touched only after the file has been written, so a failed save adds no
    // entry whose template OpenTemplate would not find.
    Catalogues().AddReport(Caller.ReportCategory, name, desc);
    Caller.TempReportFile = name;
    ShowSavedTemplate(name, desc);
    return true;
}

// Says where the template's rows come from. A chosen view is stored by name, a query without a
// chosen view leaves ViewName empty, and the caller's query goes along as HiddenQuery only when
// SaveViewCB is both visible and checked; a tick in the hidden box counts for nothing.
TTemplateQuery TPrintForm::TemplateQuery() const
{
    TTemplateQuery query;
    query.SQL = UseSQLQuery;
    if (UseSQLQuery && CustViewsCB->currentIndex() >= 0)
        query.ViewName = CustViewsCB->currentText();
    if (SaveViewCB->isVisible() && SaveViewCB->isChecked())
        query.HiddenQuery = Caller.SQLQuery0;
    return query;
}

QByteArray TPrintForm::DesignState() const
{
    TTemplateQuery query = TemplateQuery();
    // Keeping the caller's query with the template is a choice of the save, not of the design.
    query.HiddenQuery.clear();
    QByteArray state;
    for (const TTemplateValue &v : ReportTemplateValues(Settings, query)) {
        // The picture width box follows the entry selected, which is no change of the design.
        if (v.Key == QLatin1String("PictureWidth"))
            continue;
        // The character 0x1f keeps the parts apart: section "ab" with key "c" and section "a" with
        // key "bc" would otherwise both read "abc".
        state += (v.Section + QChar(0x1f) + v.Key + QChar(0x1f) + v.Value + QLatin1Char('\n')).toUtf8();
    }
    return state;
}

// Reads what the window's widgets hold into Settings and fixes in SQLQuery the query that RunQuery
// will use. Runs and saves call it first; without it RunQuery would work with the query and the
// record choice of the last call.
void TPrintForm::TakeOverSettings()
{
    Settings.TitleOverride = RepTitleEd->text();
    Settings.FromCurrent = FromCurrentChosen();
    Settings.OneRecord = PrintRecRG->ItemIndex() == 0;
    Settings.FromPage = FromPageEd->text();
    Settings.ToPage = ToPageEd->text();
    Settings.UsePrintMarker = UsePrintMarker();
    Settings.UsePrintItemMarker = UsePrintItemMarker();
    SQLQuery = UseSQLQuery ? SQLQueryMemo->toPlainText() : Caller.SQLQuery0;
}

// False only when the run was reported as cancelled, and the callers then make no document. It
// relies on TakeOverSettings having set SQLQuery and the marker choices.
bool TPrintForm::RunQuery(bool quickPreview)
{
    TReportRun run = CallerReportRun(SQLQuery, Caller, Settings.FromCurrent, quickPreview, this);
    TSelectRewrite &r = run.Select;
    r.IncludedFields = Settings.Included;
    for (const TReportField &f : std::as_const(Settings.AllFields))
        r.QueryFields << f.Name;
    r.GroupByField = Settings.GroupByField;
    r.Grouped = Settings.Grouped;
    r.GroupHeaderFields = Settings.GroupByHLst;
    r.UsePrintMarker = Settings.UsePrintMarker;
    r.UsePrintItemMarker = Settings.UsePrintItemMarker;
    run.LoadFieldList = [this] { LoadFieldList(); };
    bool cancelled = false;
    RunReportQuery(run, &cancelled);
    return !cancelled;
}

// A report needs at least one entry that is not an in-line entry: with nothing included, or with
// in-line entries alone, the user is told and nothing runs.
bool TPrintForm::CanRun()
{
    for (const QString &entry : std::as_const(Settings.Included))
        if (!TReportSettings::IsInLineEntry(entry))
            return true;
    NoDataFields(Tabs->DataFieldsTab);
    return false;
}

void TPrintForm::PreviewBtnClick() { RunReport(false); }

void TPrintForm::PrintBtnClick() { RunReport(true); }

void TPrintForm::RunReport(bool print)
{
    if (!CanRun())
        return;
    TakeOverSettings();
    if (!RunQuery(false))
        return;
    TReportPrint run(Settings.TakeOver(), DM->TmpClientDataSet);
    run.KeyField = Caller.KeyField;
    run.KeyValue = Caller.KeyValue;
    if (print)
        run.Execute(this);
    else
        run.Preview(this);
}

void TPrintForm::QuickPreviewBtnClick() { QuickPreview(true); }

// Busy holds it back while settings are loaded, and QuickPreviewBusy keeps it from starting inside
// itself, since RunQuery can come back to this window through LoadFieldList. fromButton only
// decides whether a report without data fields gets an error box; the automatic previews leave
// quietly.
void TPrintForm::QuickPreview(bool fromButton)
{
    if (Busy || QuickPreviewBusy)
        return;
    QuickPreviewBusy = true;
    const auto done = qScopeGuard([this] {
        QuickPreviewBusy = false;
        Preview->SetInches(Settings.UseInches);
        Preview->Refresh();
    });
    // The old page is dropped first, so each early return below leaves an empty document and not
    // the page of an earlier design.
    PreviewDoc = ReportDocument();
    if (Settings.AllFields.isEmpty())
        return;
    bool anyField = false;
    for (const QString &entry : std::as_const(Settings.Included))
        anyField = anyField || !TReportSettings::IsInLineEntry(entry);
    if (!anyField) {
        if (fromButton)
            ShowError(QString::fromLatin1(kNoDataFieldsSelected));
        return;
    }
    TakeOverSettings();
    if (!RunQuery(true))
        return;
    TReportPrint run(Settings.TakeOver(), DM->TmpClientDataSet);
    run.KeyField = Caller.KeyField;
    run.KeyValue = Caller.KeyValue;
    // Built aside and moved in only on success, so that a preview that fails does not leave a
    // half-made page.
    ReportDocument doc;
    if (run.QuickPreview(doc))
        PreviewDoc = std::move(doc);
}

void TPrintForm::SelectPrinterBtnClick() { SelectPrinter(this); }

void TPrintForm::ImageBtnClick()
{
    const QString name = Caller.TempReportFile;
    // The condition holds only for a design with a template's name, neither empty nor the new
    // report's mark. The function passed in makes the preview as the button does, with the error
    // box when no data field is included.
    CreatePreviewImage(*Preview, name, !name.isEmpty() && name != QLatin1String(kNewReport), QStringLiteral("Report"),
                       [this] { QuickPreview(true); });
}

void TPrintForm::WebHelpBtnClick() { ShowWebHelp(QStringLiteral("reports.htm")); }
