// The lower area of the main window: the counters, the statistics pane with its grid and pie,
// the start messages, the report and label lists from which the designers open, and the
// database selector's list.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QColor>
#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>

#include "admin/adminform.h"
#include "admin/model/mainfigures.h"
#include "admin/model/mainstatistics.h"
#include "core/db/clientdataset.h"
#include "core/db/connectionfault.h"
#include "core/files/catalogues.h"
#include "core/datamodule/datamod.h"
#include "core/db/datasetmodel.h"
#include "core/files/folders.h"
#include "core/files/inifile.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/datamodule/statistics.h"
#include "core/widgets/designercall.h"
#include "core/widgets/sortedtitlemodel.h"

namespace {

const QString kStatsError = QStringLiteral("Error(s) in statistics! Correct your \"stat.ini\" file.");

// The catalogue category of a list entry: the list shows "Custom" for the templates of
// "Custom View".
QString CategoryOf(const QListWidgetItem *item)
{
    // Template names and descriptions are looked up under the name returned here, while
    // LoadTemplateLists saves and loads views under the list's own "Custom". Every other name
    // passes unchanged.
    const QString name = item->text();
    return name == QLatin1String("Custom") ? QStringLiteral("Custom View") : name;
}

} // namespace

// ---- counters and statistics ---------------------------------------------------------------------

void TAdminForm::ConnectFigures()
{
    // Must run before the first RefreshStatistics or ShowStartMessages, which both call through
    // figures_. Each of the four slots compares the ticket it gets with the one awaited.
    figures_ = MainFiguresFactory()();
    connect(figures_.get(), &TMainFigures::Refreshed, this, &TAdminForm::FiguresArrived);
    connect(figures_.get(), &TMainFigures::RefreshFailed, this, &TAdminForm::FiguresFailed);
    connect(figures_.get(), &TMainFigures::MessagesRead, this, &TAdminForm::MessagesArrived);
    connect(figures_.get(), &TMainFigures::MessagesFailed, this, &TAdminForm::MessagesFailed);
}

// Called at the end of all four answer handlers, so whichever awaited answer comes last raises the
// signal.
void TAdminForm::SayIfSettled()
{
    if (!startRun_ || settledSaid_ || pendingFigures_ != 0 || messagesTicket_ != 0)
        return;
    // Set before the signal, so a receiver that starts another refresh cannot bring about a second
    // StartSettled.
    settledSaid_ = true;
    emit StartSettled();
}

void TAdminForm::RefreshStatistics()
{
    // The sort model exists only once a statistic has been attached to the grid.
    if (statTitles_)
        statTitles_->SetSortedField(QString());
    // The counters always follow the database; only the statistic needs a selection.
    TFiguresRequest request;
    request.Counters = CounterQueries(*DM);
    // Kept until the answer comes: ReportFailure uses the selection as it was at the time of
    // asking, not the one at the time of failing.
    pendingSelected_ = StatList->currentItem() != nullptr;
    if (pendingSelected_) {
        const QString section = StatList->currentItem()->text();
        StatChart->chart()->setTitle(StatIni->ReadString(section, QStringLiteral("name"), QString()));
        request.StatisticSql = StatIni->ReadString(section, QStringLiteral("sql"), QString());
        // A section whose query is missing or only blanks asks for the counters alone. Clearing
        // the text keeps blanks from counting as a pending statistic; the pie goes, but the grid
        // keeps its earlier rows.
        if (request.StatisticSql.trimmed().isEmpty()) {
            request.StatisticSql.clear();
            ChartPanel->hide();
        }
    }
    pendingStatistic_ = !request.StatisticSql.isEmpty();
    for (QLabel *label : {TotalItemsLabel, TotalCopiesLabel, TotalPatronsLabel, LoanedOutLabel, OverdueLabel})
        label->setText(QStringLiteral("..."));
    // The newest ticket is the only one accepted. If refresh 5 is still running when refresh 6
    // starts, the answer to 5 no longer matches and is dropped. Counting up before use keeps 0
    // free to mean that nothing is awaited. The ticket is stored before the start, so even an
    // immediate answer would match.
    pendingFigures_ = ++figuresTicket_;
    figures_->StartRefresh(pendingFigures_, request);
}

void TAdminForm::ShowCounts()
{
    TotalItemsLabel->setText(QString::number(DM->TotalItemsCnt));
    TotalCopiesLabel->setText(QString::number(DM->TotalCopiesCnt));
    TotalPatronsLabel->setText(QString::number(DM->TotalPatronsCnt));
    LoanedOutLabel->setText(QString::number(DM->LoanedOutCnt));
    OverdueLabel->setText(QString::number(DM->OverdueCnt));
}

void TAdminForm::FiguresArrived(int ticket, const TFigures &figures)
{
    if (ticket != pendingFigures_)
        return;
    // Cleared before the signals go out, so StatisticPending() is already false for whoever
    // receives them.
    pendingFigures_ = 0;
    unreachableShown_ = false;
    StoreCounts(*DM, figures.Counts);
    ShowCounts();
    // A failing statistic does not hold back the counters, which are stored and shown by now. With
    // neither a failure nor a dataset, as when no query was asked for, the grid stays as it is.
    if (figures.StatisticFailed)
        ReportFailure(figures.StatisticFailure);
    else if (figures.Statistic)
        ShowStatistic(figures.Statistic);
    emit StatisticsRefreshed();
    SayIfSettled();
}

void TAdminForm::FiguresFailed(int ticket, const TDbFailure &failure)
{
    if (ticket != pendingFigures_)
        return;
    pendingFigures_ = 0;
    // The counters go back to what was counted last.
    ShowCounts();
    ReportFailure(failure);
    emit StatisticsRefreshed();
    SayIfSettled();
}

// Sorts failures into two kinds: a connection or opening fault goes to ReportUnreachable and does
// not touch StatsErrCount; anything else is logged and, if a statistic was selected, blamed on the
// settings file.
void TAdminForm::ReportFailure(const TDbFailure &failure)
{
    if (failure.ConnectionFault || failure.Unopened) {
        ReportUnreachable(failure);
        return;
    }
    qWarning("Statistics: %s", qUtf8Printable(failure.Message));
    // With no statistic selected the pane has nothing to correct: a counter that fails then says
    // nothing.
    if (!pendingSelected_)
        return;
    // Only the first failure shows the message. After three failures in a row the user has seen
    // one message and the count stands at 3.
    if (StatsErrCount == 0)
        ShowError(kStatsError);
    ++StatsErrCount;
}

void TAdminForm::ReportUnreachable(const TDbFailure &failure)
{
    qWarning("%s", qUtf8Printable(failure.Message));
    if (unreachableShown_)
        return;
    // Shared by the figures and the start messages, so when both fail on the same lost connection
    // the user is told once. FiguresArrived clears it.
    unreachableShown_ = true;
    // A database that does not open on a server that answers is not the server's fault.
    ShowError(failure.ConnectionFault ? UnreachableText(failure.Location) : UnopenedText(failure.Location));
}

void TAdminForm::ShowStatistic(std::shared_ptr<ClientDataSet> data)
{
    // The old dataset stays alive until the grid has let go of it.
    std::shared_ptr<ClientDataSet> previous = std::move(statData_);
    // From here the old dataset is held only by the local pointer, until this method returns.
    // AttachStatGrid needs that, since the old table model still refers to it while models are
    // swapped.
    statData_ = std::move(data);
    ClientDataSet &ds = *statData_;
    // Every return below has to pair this with EnableControls, the early one for an empty result
    // included.
    ds.DisableControls();
    // Comes before the column width, because the grid has no column 0 to size until a model is
    // attached.
    AttachStatGrid();
    StatGrid->setColumnWidth(0, 300);
    ds.First();
    ChartPanel->show();
    // An empty result still shows its columns in the grid. The chart keeps its former series,
    // hidden, until a statistic with rows replaces it.
    if (ds.IsEmpty()) {
        ChartPanel->hide();
        ds.EnableControls();
        return;
    }

    QChart *chart = StatChart->chart();
    // The chart owns its series and deletes them here; the new one becomes its property with
    // addSeries.
    chart->removeAllSeries();
    auto *series = new QPieSeries();
    // Neighbouring slices in clearly different colours, as a pie of counts reads best.
    static const QColor kColours[] = {QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0xbf, 0x00),
                                      QColor(0x1f, 0x77, 0xb4), QColor(0x94, 0x67, 0xbd), QColor(0xff, 0x7f, 0x0e),
                                      QColor(0x17, 0xbe, 0xcf), QColor(0xe3, 0x77, 0xc2), QColor(0x8c, 0x56, 0x4b),
                                      QColor(0xbc, 0xbd, 0x22), QColor(0x7f, 0x7f, 0x7f)};
    int n = 0;
    for (const TPieSlice &s : StatisticPieSlices(ds, 20)) {
        QPieSlice *slice = series->append(s.Label, s.Value);
        slice->setLabelVisible(true);
        // The eleven colours repeat: the twelfth slice has n = 11, and 11 % 11 = 0 gives it the
        // first colour again.
        slice->setBrush(kColours[n++ % std::size(kColours)]);
    }
    series->setPieSize(0.6);
    chart->addSeries(series);
    chart->legend()->setAlignment(Qt::AlignRight);
    // Legend markers exist only after the series has been added to the chart.
    const auto markers = chart->legend()->markers(series);
    // With eleven or more slices a closing "OTHER" loses its legend entry but keeps its slice and
    // label; with ten it stays in the legend. The empty check also protects constLast, as no
    // markers means no slices.
    if (!markers.isEmpty() && series->slices().constLast()->label() == QLatin1String("OTHER") &&
        series->count() > 10)
        markers.constLast()->setVisible(false);
    ds.EnableControls();
}

// The sort model is made once and kept; the table model is rebuilt only for a different dataset.
// After DetachStatGrid with the same data, just the last step does anything.
void TAdminForm::AttachStatGrid()
{
    if (!statData_)
        return;
    if (!statTitles_)
        statTitles_ = new SortedTitleModel(this);
    if (!statModel_ || statModel_->DataSet() != statData_.get()) {
        DataSetTableModel *old = statModel_;
        statModel_ = new DataSetTableModel(statData_.get(), this);
        // The sort model moves to the new source before the old one is deleted, so it never points
        // at a deleted model.
        statTitles_->setSourceModel(statModel_);
        delete old;
    }
    if (StatGrid->model() != statTitles_)
        StatGrid->setModel(statTitles_);
}

// Only the grid lets go; dataset and models stay, and AttachStatGrid can join them again.
void TAdminForm::DetachStatGrid() { StatGrid->setModel(nullptr); }

void TAdminForm::StatGridTitleClick(int column)
{
    // The grid carries this model only after AttachStatGrid found a dataset, so statData_ is not
    // null here. While the grid is detached a title click does nothing.
    if (statTitles_ && StatGrid->model() == statTitles_)
        statTitles_->SortByColumn(*statData_, column);
}

// ---- start messages ----------------------------------------------------------------------------

void TAdminForm::ShowStartMessages()
{
    if (WindowTag(Timer4) != 0)
        return;
    // Set when asking, not when answered: a failed reading is not repeated until the tag is 0
    // again.
    SetWindowTag(Timer4, 1);
    // Tickets come from the same counter as the refreshes but are awaited separately, so a later
    // refresh does not make the messages' answer stale.
    messagesTicket_ = ++figuresTicket_;
    figures_->StartMessages(messagesTicket_, StartMessageQueries(*DM));
}

void TAdminForm::MessagesArrived(int ticket, const QString &text)
{
    if (ticket != messagesTicket_)
        return;
    messagesTicket_ = 0;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    MessagesMemo->setPlainText(shown);
    SayIfSettled();
}

void TAdminForm::MessagesFailed(int ticket, const TDbFailure &failure)
{
    if (ticket != messagesTicket_)
        return;
    messagesTicket_ = 0;
    if (failure.ConnectionFault || failure.Unopened)
        ReportUnreachable(failure);
    else
        ShowError(failure.Message);
    SayIfSettled();
}

// ---- report and label lists ----------------------------------------------------------------------

void TAdminForm::LoadReportLists() { LoadTemplateLists(reportPane_); }
void TAdminForm::LoadLabelLists() { LoadTemplateLists(labelPane_); }

void TAdminForm::ConnectTemplatePane(const TemplatePane &pane)
{
    const bool labels = pane.Labels;
    // The connections outlive this call, so they hold the flag and look up the member pane on each
    // signal instead of keeping a reference to the parameter.
    auto thePane = [this, labels]() -> const TemplatePane & { return labels ? labelPane_ : reportPane_; };
    connect(pane.Categories, &QListWidget::currentRowChanged, this, [this, thePane] { TemplateCategoryClick(thePane()); });
    connect(pane.Entries, &QListWidget::currentRowChanged, this, [this, thePane] { TemplateClick(thePane()); });
    connect(pane.Entries, &QListWidget::itemDoubleClicked, this, [this, thePane] {
        TemplateClick(thePane());
        PreviewTemplate(thePane());
    });
    connect(pane.Button, &QPushButton::clicked, this, [this, thePane] { PreviewTemplate(thePane()); });
}

void TAdminForm::LoadTemplateLists(const TemplatePane &pane)
{
    const TCatalogues cat = Catalogues();
    const QString viewCategory = pane.Labels ? QStringLiteral("Labels") : QStringLiteral("Reports");
    const QString kits = QLatin1String(names::Kits);
    // The right join keeps kits that have no items: such a kit gives one row with its own columns
    // filled and the A and B columns null.
    const QString kitsSql =
        pane.Labels ? QStringLiteral("SELECT * FROM ") + kits
                    : QStringLiteral("SELECT C.KIT_NAME, C.KIT_BARCODE, C.KIT_NOTES, C.KIT_USER1, C.KIT_USER2, "
                                     "C.KIT_USER3, B.*, A.* FROM ") +
                          QLatin1String(names::Items) + QStringLiteral(" A JOIN ") + QLatin1String(names::Inventory) +
                          QStringLiteral(" B ON A.IDNO=B.IDNO RIGHT JOIN KITS C ON C.KIT_ID=A.KIT_ID");
    // "Custom" is the only way to the designers' custom views, so installations made before it
    // existed get it too; it brings no query of its own (the designer works on a view).
    const std::pair<QString, QString> seeded[] = {{kits, kitsSql}, {QStringLiteral("Custom"), QString()}};
    QStringList views;
    cat.GetCustomViewNames(&views, viewCategory);
    bool added = false;
    for (const auto &[name, sql] : seeded) {
        // Only a missing view is saved, so a query already stored under that name is not
        // overwritten.
        if (!views.contains(name)) {
            cat.SaveCustomView(sql, name, viewCategory);
            added = true;
        }
    }
    if (added)
        cat.GetCustomViewNames(&views, viewCategory);
    // Runs from the end because removing an entry shifts those after it: taking out 3 moves 4 to
    // 3, which has already been checked. Only the displayed list is cut; the catalogue keeps the
    // views.
    for (int i = views.size() - 1; i >= 0; --i) {
        if ((views[i] == kits && !DM->UseBaskets) || (views[i] == QLatin1String(names::Fines) && !DM->UseFines))
            views.removeAt(i);
    }
    {
        // Filling the list would otherwise fire currentRowChanged and load the entries along the
        // way; the call after the block does it once.
        const QSignalBlocker blocker(pane.Categories);
        pane.Categories->clear();
        pane.Categories->addItems(views);
        if (!views.isEmpty())
            pane.Categories->setCurrentRow(0);
    }
    TemplateCategoryClick(pane);
}

void TAdminForm::TemplateCategoryClick(const TemplatePane &pane)
{
    const QListWidgetItem *current = pane.Categories->currentItem();
    if (!current)
        return;
    const QString category = CategoryOf(current);
    const TCatalogues cat = Catalogues();
    QStringList entries;
    if (pane.Labels)
        cat.GetLabelNames(&entries, category);
    else
        cat.GetReportNames(&entries, category);
    // Always the first entry, so the list is never empty and row 0 can be selected even in a
    // category without templates.
    entries.prepend(pane.Labels ? QStringLiteral("NEW LABELS") : QStringLiteral("NEW REPORT"));
    {
        const QSignalBlocker blocker(pane.Entries);
        pane.Entries->clear();
        pane.Entries->addItems(entries);
        pane.Entries->setCurrentRow(0);
    }
    TemplateClick(pane);
}

void TAdminForm::TemplateClick(const TemplatePane &pane)
{
    const QListWidgetItem *category = pane.Categories->currentItem();
    if (!category)
        return;
    // Emptied first, so an entry without a readable picture does not keep showing the previous
    // one.
    pane.Preview->clear();
    pane.Preview->adjustSize();
    const QListWidgetItem *entry = pane.Entries->currentItem();
    if (!entry)
        return;
    const TCatalogues cat = Catalogues();
    const QString name = entry->text();
    pane.Desc->setText(pane.Labels ? cat.GetLabelDesc(CategoryOf(category), name)
                                   : cat.GetReportDesc(CategoryOf(category), name));
    // The folder and name are joined without a separator, so DbDir has to end with one.
    const QString picture = DbDir + ChangeFileExt(name, QStringLiteral(".jpg"));
    if (QFileInfo::exists(picture)) {
        QImageReader reader(picture, "JPEG");
        const QImage image = reader.read();
        if (!image.isNull())
            pane.Preview->setPixmap(QPixmap::fromImage(image));
    }
    pane.Preview->adjustSize();
}

void TAdminForm::PreviewTemplate(const TemplatePane &pane)
{
    const QListWidgetItem *categoryItem = pane.Categories->currentItem();
    const QListWidgetItem *entry = pane.Entries->currentItem();
    if (!categoryItem || !entry)
        return;
    const QString category = CategoryOf(categoryItem);
    const QString viewCategory = pane.Labels ? QStringLiteral("Labels") : QStringLiteral("Reports");
    TDesignerCall call;
    call.Labels = pane.Labels;
    call.Chosen = entry->text();
    call.Category = category;
    // Custom views have no stored query to load, so call.Query keeps its initial value.
    if (category != QLatin1String("Custom View"))
        Catalogues().LoadCustomView(call.Query, category, viewCategory);
    call.KeepQuery = true;
    call.Sort = TDesignerSort::None;
    call.Modes.IsFromMainWindow = true;
    const int categoryRow = pane.Categories->currentRow();
    const int entryRow = pane.Entries->currentRow();
    // The designer may have saved templates into the category: the lists are read again and keep
    // their places.
    call.ReloadLists = [this, &pane, categoryRow, entryRow] {
        // This selects the first category, so the order matters: category row, then that
        // category's entries, then the entry row, then its description and picture. Places are
        // kept as row numbers, not names.
        LoadTemplateLists(pane);
        {
            const QSignalBlocker blocker(pane.Categories);
            pane.Categories->setCurrentRow(categoryRow);
        }
        TemplateCategoryClick(pane);
        {
            const QSignalBlocker blocker(pane.Entries);
            pane.Entries->setCurrentRow(entryRow);
        }
        TemplateClick(pane);
    };
    try {
        OpenDesigner(DM->ClientDataSet1, call);
    } catch (...) {
        // The statistics are read again after an error too, before it travels on.
        RefreshStatistics();
        throw;
    }
    RefreshStatistics();
}

// ---- database selector ---------------------------------------------------------------------------

void TAdminForm::LoadLibraryCombo()
{
    // A refill is no choice of the user: the selector's activated signal stays silent.
    LibraryCombo->clear();
    LibraryCombo->addItems(DM->LibNameList);
    LibraryCombo->setCurrentIndex(DM->SelectedLibNdx);
    // With one database or none the selector is hidden, though still filled and set.
    const bool several = DM->LibNameList.size() > 1;
    LibraryCombo->setVisible(several);
    LibLabel->setVisible(several);
}

void TAdminForm::LoadStatList()
{
    // Replaced before the refresh below, which reads the selected section's title and query from
    // it.
    StatIni = std::make_unique<TIniFile>(DbDir + QLatin1String(names::StatIni));
    {
        const QSignalBlocker blocker(StatList);
        StatList->clear();
        StatList->addItems(StatIni->ReadSections());
        if (StatList->count() > 0) {
            // The match ignores case, so a section "STARTUP" is found too. Without any sections
            // nothing is selected and the refresh reads only the counters.
            const auto startup = StatList->findItems(QStringLiteral("Startup"), Qt::MatchFixedString);
            StatList->setCurrentItem(startup.isEmpty() ? StatList->item(0) : startup.first());
        }
    }
    RefreshStatistics();
}
