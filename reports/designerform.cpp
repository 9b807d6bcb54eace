/*
 * Builds the window common to both designers and runs its life from first showing to closing. A
 * derived constructor makes its tabs and command panel from the Make functions, then places them
 * with LayOutFrame(). The first show event defers FormShow() to the event loop, and from then on
 * the shared steps switch the design commands and marker boxes. KeepDesignState() stores a
 * snapshot of the design, and done() compares against it to decide whether closing needs a
 * question. Selecting a printer stands apart, with a replaceable handler for the dialog.
 */
#include "reports/designerform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTimer>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/widgets/closequestion.h"
#include "core/widgets/formsettings.h"
#include "core/widgets/radiogroup.h"
#include "reports/designerparts.h"
#include "reports/formparts.h"
#include "print/reportoutput.h"
#include "reports/quickpreview.h"
#include "reports/model/reportfields.h"
#include "reports/reportprint.h"

namespace {

// Returned by reference so that SetPrinterSetupHandler() can replace it in place; it starts empty,
// which means Qt's own dialog.
PrinterSetupHandler &PrinterSetup()
{
    static PrinterSetupHandler handler;
    return handler;
}

QString PlacementFile() { return DbDir + QStringLiteral("prt.wnd"); }

QCheckBox *Check(const QString &name, const QString &caption)
{
    auto *cb = new QCheckBox(caption);
    cb->setObjectName(name);
    return cb;
}

TRadioGroup *Radio(const QString &name, const QString &title, const QStringList &items)
{
    auto *rg = new TRadioGroup(title, items);
    rg->setObjectName(name);
    return rg;
}

} // namespace

PrinterSetupHandler SetPrinterSetupHandler(PrinterSetupHandler handler)
{
    // Gives back the handler that was installed before, so a caller can restore it later.
    return std::exchange(PrinterSetup(), std::move(handler));
}

void SelectPrinter(QWidget *parent)
{
    // Checked before the handler as well, so an installed handler is not called on a machine
    // without printers.
    if (AvailablePrinters().isEmpty()) {
        ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! No printers detected."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (PrinterSetup()) {
        PrinterSetup()(printer, parent);
        return;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.exec();
}

// ---- the frame -----------------------------------------------------------------------------------

TDesignerForm::TDesignerForm(const QString &objectName, const QString &title, const TDesignerCaptions &captions,
                             const QString &previewNote, QWidget *parent)
    : QDialog(parent), unsavedText_(captions.Unsaved), noViewText_(captions.NoView)
{
    setObjectName(objectName);
    setWindowTitle(title);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // The buttons have no parent yet; they get one when the derived class puts them into a panel
    // through MakeCommandPanel().
    OrganizeBtn = NamedButton(QStringLiteral("OrganizeBtn"), captions.Organize);
    ImageBtn = NamedButton(QStringLiteral("ImageBtn"), captions.Image);
    DesignBtn = NamedButton(QStringLiteral("DesignBtn"), captions.Design);
    CancelDesignBtn = NamedButton(QStringLiteral("CancelDesignBtn"), QStringLiteral("Cancel Design"));
    SaveBtn = NamedButton(QStringLiteral("SaveBtn"), captions.Save);
    SaveViewCB = Check(QStringLiteral("SaveViewCB"), QStringLiteral("Save with View"));
    PreviewBtn = NamedButton(QStringLiteral("PreviewBtn"), captions.Preview);
    QuickPreviewBtn = NamedButton(QStringLiteral("QuickPreviewBtn"), QStringLiteral("Quick Preview"));
    CloseBtn = NamedButton(QStringLiteral("CloseBtn"), QStringLiteral("Close"));
    WebHelpBtn = NamedButton(QStringLiteral("WebHelpBtn"), QStringLiteral("Web Help"));
    SelectPrinterBtn = NamedButton(QStringLiteral("SelectPrinterBtn"), QStringLiteral("Select Printer"));
    PrintBtn = NamedButton(QStringLiteral("PrintBtn"), captions.Print);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    Preview = new TQuickPreviewArea(PreviewDoc, previewNote);
    // These are shortcuts to controls that belong to the preview area; they must not be deleted or
    // used after it is gone.
    ZoomBar = Preview->ZoomBar;
    ZoomEd = Preview->ZoomEd;
    PreviewWidget = Preview->PreviewWidget;
    HRuler = Preview->HRuler;
    VRuler = Preview->VRuler;
    NoteLbl = Preview->NoteLbl;
}

TDesignerForm::~TDesignerForm()
{
    // The dataset's sort order belongs to its next user.
    if (DM)
        DM->TmpClientDataSet.SetIndexFieldNames(QString());
}

QWidget *TDesignerForm::MakeMainTab(const QString &categoryCaption, const QString &templateCaption,
                                    std::initializer_list<std::pair<QString, QWidget *>> rows,
                                    const QString &allRecords, QLayout *below, const QString &printItemCaption)
{
    // The page is returned, not stored. The marker and design-mode functions work against MainTab,
    // so the derived constructor has to assign it there before they are called.
    auto *tab = new QWidget;
    CategoryLbl = new QLabel;
    CategoryLbl->setObjectName(QStringLiteral("CategoryLbl"));
    TemplateCB = new QComboBox;
    TemplateCB->setObjectName(QStringLiteral("TemplateCB"));
    TemplateCB->setMinimumWidth(260);
    DescLbl = new QLabel;
    DescLbl->setObjectName(QStringLiteral("DescLbl"));
    DescLbl->setWordWrap(true);
    RecordRG = Radio(QStringLiteral("RecordRG"), QStringLiteral("Record :"),
                     {QStringLiteral("From Current"), QStringLiteral("From First")});
    RecordRG->SetItemIndex(1);
    PrintRecRG = Radio(QStringLiteral("PrintRecRG"), QStringLiteral("Print :"), {QStringLiteral("1 Record"), allRecords});
    PrintRecRG->SetItemIndex(1);
    PrintCB = Check(QStringLiteral("PrintCB"), QStringLiteral("Use PRINT marker"));
    PrintCopyCB = Check(QStringLiteral("PrintCopyCB"), printItemCaption);

    auto *grid = new QGridLayout(tab);
    grid->addWidget(new QLabel(categoryCaption), 0, 0);
    grid->addWidget(CategoryLbl, 0, 1, 1, 3);
    grid->addWidget(new QLabel(templateCaption), 1, 0);
    grid->addWidget(TemplateCB, 1, 1, 1, 3);
    grid->addWidget(DescLbl, 2, 1, 1, 3);
    // The first three grid rows are fixed and the rest follow the length of `rows`. With two extra
    // rows these take 3 and 4, the radio groups 5, `below` 6 and the marker boxes 7, while the
    // stretch goes to the empty row 8.
    int row = 3;
    for (const auto &[caption, box] : rows) {
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(box, row++, 1, 1, 3);
    }
    grid->addWidget(RecordRG, row, 0, 1, 2);
    grid->addWidget(PrintRecRG, row++, 2, 1, 2);
    grid->addLayout(below, row++, 0, 1, 4);
    grid->addWidget(PrintCB, row, 0, 1, 2);
    grid->addWidget(PrintCopyCB, row++, 2, 1, 2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);
    return tab;
}

QWidget *TDesignerForm::MakeDatabaseTab(const QString &heading)
{
    auto *tab = new QWidget;
    CustViewsCB = new QComboBox;
    CustViewsCB->setObjectName(QStringLiteral("CustViewsCB"));
    CustViewsCB->setMinimumWidth(260);
    CustomViewsBtn = NamedButton(QStringLiteral("CustomViewsBtn"), QStringLiteral("Custom Views"));
    SQLQueryMemo = new QPlainTextEdit;
    SQLQueryMemo->setObjectName(QStringLiteral("SQLQueryMemo"));
    SQLQueryMemo->setReadOnly(true);
    auto *box = new QVBoxLayout(tab);
    if (!heading.isEmpty())
        box->addWidget(new QLabel(heading));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Custom View :")));
    row->addWidget(CustViewsCB, 1);
    row->addWidget(CustomViewsBtn);
    box->addLayout(row);
    box->addWidget(SQLQueryMemo, 1);
    return tab;
}

QWidget *TDesignerForm::MakeCommandPanel(std::initializer_list<QWidget *> first, std::initializer_list<QWidget *> second)
{
    auto *panel = new QWidget;
    // The 12 is handed to ButtonColumn(); the margins are cleared next so that the panel lines up
    // with the tabs beside it.
    QVBoxLayout *column = ButtonColumn(first, second, 12);
    column->setContentsMargins(0, 0, 0, 0);
    panel->setLayout(column);
    return panel;
}

void TDesignerForm::LayOutFrame(QWidget *commandPanel)
{
    auto *top = new QHBoxLayout;
    top->addWidget(PageControl1, 1);
    top->addWidget(commandPanel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addWidget(Preview, 1);
    resize(1000, 820);
}

// ---- shared steps --------------------------------------------------------------------------------

void TDesignerForm::ShowMarkers(const TReportFieldList &fields)
{
    const bool hide = Caller.HidePrintMarkers;
    PrintCB->setVisible(!hide && fields.ShowPrintMarker);
    PrintCopyCB->setVisible(!hide && fields.ShowPrintItemMarker);
    // isVisibleTo() asks whether the box would show if the Main tab did. isVisible() would be
    // false while another tab is in front or the window is not yet shown, and would wipe the
    // user's tick.
    if (!PrintCB->isVisibleTo(MainTab))
        PrintCB->setChecked(false);
    if (!PrintCopyCB->isVisibleTo(MainTab))
        PrintCopyCB->setChecked(false);
}

bool TDesignerForm::UsePrintMarker() const { return PrintCB->isVisibleTo(MainTab) && PrintCB->isChecked(); }

bool TDesignerForm::UsePrintItemMarker() const
{
    return PrintCopyCB->isVisibleTo(MainTab) && PrintCopyCB->isChecked();
}

// A disabled choice counts as "From First" even if its index is still 0.
bool TDesignerForm::FromCurrentChosen() const { return RecordRG->isEnabled() && RecordRG->ItemIndex() == 0; }

void TDesignerForm::SetDesignCommands(bool on, bool customView)
{
    designMode_ = on;
    SaveBtn->setVisible(on);
    CancelDesignBtn->setVisible(on);
    DesignBtn->setVisible(!on);
    // Outside design mode, or in the custom views' category, the box is both hidden and unticked,
    // so CanSaveQuery() cannot be satisfied by a tick the user no longer sees.
    const bool saveView = on && !customView;
    SaveViewCB->setVisible(saveView);
    SaveViewCB->setChecked(saveView && Caller.IsFromMainWindow);
    if (!on)
        PageControl1->setCurrentWidget(MainTab);
}

bool TDesignerForm::CanSaveQuery()
{
    // Warns only if all three hold: the Database tab's query is in use, no view is chosen (index
    // -1) and "Save with View" is off. Choosing a view or ticking the box is enough to pass.
    if (UseSQLQuery && CustViewsCB->currentIndex() < 0 && !SaveViewCB->isChecked()) {
        ShowMessage(MsgKind::Warning, noViewText_);
        return false;
    }
    return true;
}

bool TDesignerForm::MayWrite(const QString &path, const QString &what)
{
    // A new path passes without a question; for an existing one, any answer other than Yes
    // refuses.
    return !QFileInfo::exists(path) ||
           ShowMessage(MsgKind::Confirmation, what + QStringLiteral(" exists. Do you want to overwrite it?"),
                       MbYes | MbNo) == MbYes;
}

void TDesignerForm::ShowSavedTemplate(const QString &name, const QString &desc)
{
    SelectSavedTemplate(TemplateCB, name);
    DescLbl->setText(desc);
    // Done last, so that any change the list selection brings to the design is part of the
    // snapshot and does not count as unsaved.
    KeepDesignState();
}

void TDesignerForm::NoDataFields(QWidget *fieldsTab)
{
    ShowError(QString::fromLatin1(kNoDataFieldsSelected));
    // A page that is not in the tab control has index -1, for which isTabVisible() is false, so
    // the current tab then stays.
    if (PageControl1->isTabVisible(PageControl1->indexOf(fieldsTab)))
        PageControl1->setCurrentWidget(fieldsTab);
}

// ---- showing and closing -------------------------------------------------------------------------

void TDesignerForm::LoadPlacement() { LoadFormPlacement(PlacementFile(), this); }

void TDesignerForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // shown_ is never reset, so hiding and showing the same window again does not rerun
    // FormShow(); a fresh start needs a new designer.
    if (!event->spontaneous() && !shown_) {
        shown_ = true;
        // The designer reads its fields and page 1 once it is on screen and modal: a query that
        // takes long then runs under the status window while the program answers, and the
        // caller's window takes no input. Until then the designer takes none either.
        setEnabled(false);
        // With `this` as context, Qt drops the call if the window is destroyed before the timer
        // fires.
        QTimer::singleShot(0, this, [this] {
            // The guard enables the window again on every way out of FormShow(), including an
            // exception; otherwise it would stay without input.
            const auto enable = qScopeGuard([this] { setEnabled(true); });
            FormShow();
        });
    }
}

void TDesignerForm::done(int result)
{
    // accept(), reject() and the close box all arrive here. Returning without QDialog::done()
    // keeps the window open, which happens when the user declines to close or the save fails. A
    // window not on screen is not asked about, nor is one whose design was never kept.
    if (isVisible() && DesignUnsaved() && !MayCloseUnsaved(unsavedText_, [this] { return SaveDesign(); }))
        return;
    // Saved once per window, however often done() runs, and before QDialog::done() hides it, so
    // the placement is taken while the window is still in its final position.
    if (!placementSaved_) {
        placementSaved_ = true;
        SaveFormPlacement(PlacementFile(), this);
    }
    QDialog::done(result);
}
