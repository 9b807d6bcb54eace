/*
 * Fills the report and label lists of the table's category and opens the matching designer for the
 * entry chosen. Both lists lead into OpenDesigner, which pauses the grid, gathers the window's
 * query, current key and sort through DesignerModes, adds category and template, and runs the
 * designer. The list used is then read again. Create must run before Show, which fills the lists
 * that Create makes.
 */
#include "inventory/tablewindow/reportlists.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include "core/catalogues.h"
#include "core/datamod.h"
#include "core/sqltext.h"
#include "core/sqlutil.h"
#include "inventory/tablewindow/gridpause.h"
#include "inventory/tablewindow/tablewindow.h"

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
    // Adding to an empty list selects its first entry; -1 undoes that, and OpenDesigner treats it
    // as nothing chosen.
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
    // Each list can be used only when its own designer window is available.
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

TChildModes TReportListsModule::DesignerModes()
{
    TChildModes m;
    // The query is built afresh as the designer's; the window's own search (LastWhere, which
    // replace and export act on) stays that of the rows on screen.
    const QString lastWhere = W.LastWhere;
    QString query = W.BuildQuery();
    W.LastWhere = lastWhere;
    // The query's own column list gives way to *, so the designer is not limited to the columns
    // the window selects.
    RemoveSelectFromSQL(query);
    m.SQLQuery0 = QStringLiteral("SELECT * ") + query.trimmed();

    ClientDataSet &ds = W.GridData();
    m.KeyField = W.Settings.KeyField;
    m.KeyValue = W.CurrentKey();
    // The grid's own order comes first; the query's ORDER BY is used only when the grid has none.
    m.SortField = ds.IndexFieldNames();
    if (m.SortField.isEmpty())
        m.SortField = GetOrderByFieldFromSQL(m.SQLQuery0);
    if (!m.SortField.isEmpty() && ds.Active() && !ds.IsEmpty()) {
        // With several sort fields, as in A;B, only the value of A is passed on, a date in SQL
        // form.
        const Field first = ds.FindField(m.SortField.section(QLatin1Char(';'), 0, 0).trimmed());
        if (first.IsValid())
            m.SortField1Value = first.Kind() == FieldKind::Date ? DateToSQLStr(first.AsDate()) : first.AsString();
    }
    m.DataSet = &DM->TmpClientDataSet;
    return m;
}

void TReportListsModule::OpenDesigner(bool labels)
{
    QComboBox *list = labels ? LabelsCB : ReportCB;
    if (list->currentIndex() < 0)
        return;
    const QString entry = list->currentText();
    // The two fixed entries are passed as they are; a stored template loses its extension, so
    // Loans.x becomes Loans.
    const QString templateName = entry == kNewReport || entry == kNewLabels ? entry : ChangeFileExt(entry, QString());

    // A destructor does the refill so that it also happens when the designer throws. Declared
    // before pause, it runs after the pause has ended.
    struct Refill {
        TReportListsModule &m;
        bool labels;
        // The designer may have saved a template into the table's category.
        ~Refill() { labels ? m.FillLabelList() : m.FillReportList(); }
    } refill{*this, labels};
    TGridPause pause(W);
    TChildModes modes = DesignerModes();
    if (labels) {
        modes.LabelCategory = W.Settings.CategoryName();
        modes.TempLabelFile = templateName;
    } else {
        modes.ReportCategory = W.Settings.CategoryName();
        modes.TempReportFile = templateName;
    }
    // The designers are made without owner.
    ExecChildWindow(labels ? ChildWindow::TLabelForm : ChildWindow::TPrintForm, nullptr, modes);
}
