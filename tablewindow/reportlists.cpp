#include "tablewindow/reportlists.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include "core/files/catalogues.h"
#include "core/widgets/designercall.h"
#include "tablewindow/tablewindow.h"

namespace {

const QString kNewReport = QStringLiteral("NEW REPORT");
const QString kNewLabels = QStringLiteral("NEW LABELS");

QComboBox *TemplateList(const QString &name)
{
    auto *cb = new QComboBox;
    cb->setObjectName(name);
    cb->setMinimumWidth(220);
    return cb;
}

// The list filled anew with nothing chosen: the new template's entry, then the templates.
void FillList(QComboBox *cb, const QString &first, const QStringList &names)
{
    cb->clear();
    cb->addItem(first);
    cb->addItems(names);
    cb->setCurrentIndex(-1);
}

} // namespace

void TReportListsModule::Create()
{
    QBoxLayout *strip = W.Place(TPlace::ReportStrip);
    ReportCB = TemplateList(QStringLiteral("ReportCB"));
    LabelsCB = TemplateList(QStringLiteral("LabelsCB"));
    strip->addWidget(new QLabel(QStringLiteral("Report :")));
    strip->addWidget(ReportCB);
    strip->addSpacing(12);
    strip->addWidget(new QLabel(QStringLiteral("Labels :")));
    strip->addWidget(LabelsCB);
    strip->addStretch();
    QObject::connect(ReportCB, &QComboBox::activated, &W, [this] { ReportCBClick(); });
    QObject::connect(LabelsCB, &QComboBox::activated, &W, [this] { LabelsCBClick(); });
}

void TReportListsModule::Show()
{
    ReportCB->setEnabled(HasChildWindow(ChildWindow::TPrintForm));
    LabelsCB->setEnabled(HasChildWindow(ChildWindow::TLabelForm));
    FillReportList();
    FillLabelList();
}

void TReportListsModule::FillReportList()
{
    QStringList names;
    Catalogues().GetReportNames(&names, W.Settings.CategoryName());
    FillList(ReportCB, kNewReport, names);
}

void TReportListsModule::FillLabelList()
{
    QStringList names;
    Catalogues().GetLabelNames(&names, W.Settings.CategoryName());
    FillList(LabelsCB, kNewLabels, names);
}

void TReportListsModule::ReportCBClick() { OpenDesigner(false); }

void TReportListsModule::LabelsCBClick() { OpenDesigner(true); }

QString TReportListsModule::DesignerQuery()
{
    // The query is built afresh as the designer's; the window's own search (LastWhere, which
    // replace and export act on, and its order) stays that of the rows on screen.
    const QString lastWhere = W.LastWhere, lastOrderBy = W.LastOrderBy;
    const QString query = W.BuildQuery();
    W.LastWhere = lastWhere;
    W.LastOrderBy = lastOrderBy;
    return query;
}

void TReportListsModule::OpenDesigner(bool labels)
{
    QComboBox *list = labels ? LabelsCB : ReportCB;
    if (list->currentIndex() < 0)
        return;
    TDesignerCall call;
    call.Labels = labels;
    call.Chosen = list->currentText();
    call.Category = W.Settings.CategoryName();
    call.Query = DesignerQuery();
    call.KeyField = W.Settings.KeyField;
    // The designer may have saved a template into the table's category.
    call.ReloadLists = [this, labels] { labels ? FillLabelList() : FillReportList(); };
    if (AdjustCall)
        AdjustCall(call);
    // The after-scroll refresh comes back after the grid's controls, so that the scroll they send
    // on coming back does not refresh the panes halfway.
    TTableWindow::RefreshSuspender suspend(W);
    ::OpenDesigner(W.GridData(), call);
}
