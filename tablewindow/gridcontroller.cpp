/*
 * Joins a table view to a dataset's cursor and turns the user's gestures on it into signals. The
 * constructor installs the row header, model and delegate and wires the titles and the pop-up
 * menu; later a title click, a drag or a menu choice leaves as a signal, and the sort marks and
 * menu entries come in through the public methods. Two flags keep column moves apart:
 * ColumnDragged marks a user's drag, arranging_ silences moves made by the code itself. Dataset
 * record numbers count from 1 and model rows from 0, so the conversions by one recur throughout.
 */
#include "tablewindow/gridcontroller.h"

#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>

#include "core/db/clientdataset.h"
#include "core/db/datasetmodel.h"
#include "core/widgets/formsettings.h"

namespace {

// Draws the row of the dataset's current record in the highlight style, so that the whole
// current row stands out, also when several rows are selected or the grid has lost the focus.
class CurrentRowDelegate : public QStyledItemDelegate {
public:
    CurrentRowDelegate(ClientDataSet *ds, QObject *parent) : QStyledItemDelegate(parent), ds_(ds) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        // With RecNo 3 the row drawn as current is model row 2. The first two tests keep a closed
        // or empty dataset from marking a row.
        if (ds_->Active() && !ds_->IsEmpty() && index.row() == ds_->RecNo() - 1) {
            // State_Active selects the palette's active colours; with State_Selected alone the row
            // would take the inactive ones once the focus is elsewhere.
            opt.state |= QStyle::State_Selected | QStyle::State_Active;
        }
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    ClientDataSet *ds_;
};

// The row indicator at the left: its width is fixed, so its size hint need not measure the
// titles of the first and last hundred rows, as a header does each time rows are inserted (with
// rows arriving in batches on a million-row grid, that measuring was most of a batch's work).
class RowIndicatorHeader : public QHeaderView {
public:
    explicit RowIndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    // minimumWidth is what the controller's setFixedWidth has set, so the view lays the header out
    // at that width without asking the model for a title.
    QSize sizeHint() const override { return {minimumWidth(), defaultSectionSize()}; }
};

} // namespace

// Names are folded to upper case and kept once, so "Name" and "NAME" give one entry, and
// headerData can compare with a plain contains. An unchanged list returns early and spares the
// titles a repaint.
void TGridModel::SetBold(const QStringList &fields)
{
    QStringList bold;
    for (const QString &f : fields)
        if (!bold.contains(f.toUpper()))
            bold << f.toUpper();
    if (bold == bold_)
        return;
    bold_ = bold;
    // The range covers all titles, since those losing the bold must be redrawn too. With no
    // columns the last section is held at 0 instead of -1.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The section is checked against the columns before Def is asked for it; the order of these
    // conditions matters.
    if (role == Qt::FontRole && orientation == Qt::Horizontal && !bold_.isEmpty() && section >= 0 &&
        section < columnCount() && bold_.contains(DataSet()->Def(section).name.toUpper())) {
        QFont font;
        font.setBold(true);
        return font;
    }
    if (orientation == Qt::Vertical) {
        // The row indicator: a mark at the current row, no numbers.
        if (role != Qt::DisplayRole)
            return {};
        const ClientDataSet *ds = DataSet();
        return ds->Active() && section == ds->RecNo() - 1 ? QStringLiteral("\u25B8") : QString();
    }
    return DataSetTableModel::headerData(section, orientation, role);
}

TGridController::TGridController(QTableView *grid, ClientDataSet *dataset, bool multiSelect, QObject *parent)
    : QObject(parent), grid_(grid), ds_(dataset)
{
    // The header is replaced first because the later calls on verticalHeader() must reach the new
    // one; settings made on the old header would go with it.
    grid_->setVerticalHeader(new RowIndicatorHeader(grid_));
    model_ = new TGridModel(ds_, grid_);
    grid_->setModel(model_);
    // Binding has to follow setModel, which gives the view a new selection model; one fetched
    // earlier would not be the one in use.
    model_->BindSelection(grid_->selectionModel());
    grid_->setItemDelegate(new CurrentRowDelegate(ds_, grid_));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSortingEnabled(false);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setFixedWidth(14); // the row indicator
    // The mark comes from the cursor and not from row data, so a cursor move has to ask for the
    // repaint itself. With the viewport as context the connection ends when the viewport does.
    connect(ds_, &ClientDataSet::afterScroll, grid_->verticalHeader()->viewport(), [this] {
        grid_->verticalHeader()->viewport()->update();
    });
    // Overrides what the header's own constructor turned on: a click on the indicator does not
    // select a row.
    grid_->verticalHeader()->setSectionsClickable(false);

    QHeaderView *header = grid_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultSectionSize(100);
    header->setStretchLastSection(false);
    // Mouse events on the titles are delivered to the header's viewport, so a filter on the header
    // itself would not see the press.
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, &TGridController::OnSectionClicked);
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (arranging_)
            return;
        ColumnDragged = true;
        emit ColumnMoved();
    });

    menu_ = new QMenu(grid_);
    menu_->setObjectName(QStringLiteral("GridMenu"));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The handlers must be connected directly: the menu is tested for entries as soon as the
        // signal returns.
        emit MenuPopup(menu_); // the window rebuilds the menu for its state first
        if (!menu_->isEmpty())
            menu_->popup(grid_->viewport()->mapToGlobal(pos));
    });
    grid_->installEventFilter(this);
    watchedGrid_ = grid_;
    watchedTitles_ = header->viewport();
    // The grid may go before the controller (both belong to the window). It tells of that before
    // its parts go, and from then on it is no longer a table view: the watching ends there.
    connect(grid_, &QObject::destroyed, this, [this](QObject *grid) {
        grid->removeEventFilter(this);
        watchedTitles_->removeEventFilter(this);
        watchedGrid_ = watchedTitles_ = nullptr;
    });
}

// Observes only: both events go on to their target, because the result is the base class's and not
// true.
bool TGridController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == watchedTitles_ && event->type() == QEvent::MouseButtonPress)
        ColumnDragged = false; // a new gesture on the titles: only a click that ends a drag is void
    if (watched == watchedGrid_ && event->type() == QEvent::Leave)
        emit MouseLeft();
    return QObject::eventFilter(watched, event);
}

// The drag mark is used up by one click. A press clears it, a section move sets it, and a click
// that then follows is dropped while the next one sorts again.
void TGridController::OnSectionClicked(int logical)
{
    if (ColumnDragged) {
        ColumnDragged = false;
        return;
    }
    if (!SortingOn || IsMemoColumn(logical))
        return;
    emit TitleClicked(logical);
}

int TGridController::ColumnCount() const { return model_->columnCount(); }

QString TGridController::FieldOf(int column) const
{
    if (!ds_->Active() || column < 0 || column >= ds_->FieldCount())
        return {};
    return ds_->Def(column).name;
}

int TGridController::ColumnOfField(const QString &field) const
{
    if (!ds_->Active() || field.isEmpty())
        return -1;
    for (int i = 0; i < ds_->FieldCount(); ++i)
        if (ds_->Def(i).name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An unknown column also gives false, so a caller that must tell it from a sortable one has to
// check the index or FieldOf as well.
bool TGridController::IsMemoColumn(int column) const
{
    if (!ds_->Active() || column < 0 || column >= ds_->FieldCount())
        return false;
    const FieldKind k = ds_->Def(column).kind;
    return k == FieldKind::Memo || k == FieldKind::Blob;
}

// Walks the display positions and translates each to its field index: with fields 0, 1, 2 and the
// last dragged to the front, the result is 2, 0, 1.
QList<int> TGridController::ColumnsInDisplayOrder() const
{
    QList<int> columns;
    const QHeaderView *header = grid_->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        columns << header->logicalIndex(visual);
    return columns;
}

int TGridController::LeastWidth(int column) const
{
    // A sort column's title turns bold later: every title is measured bold from the start.
    return ColumnLeastWidth(grid_, column, true);
}

void TGridController::CapColumnWidths(int maxWidth)
{
    QHeaderView *header = grid_->horizontalHeader();
    for (int i = 0; i < header->count(); ++i) {
        // The least width is applied last and so wins over the cap. With a cap of 200 and a least
        // width of 230, a column of 300 becomes 230; with a least width of 80, one of 50 grows to
        // 80.
        const int width = std::max(std::min(header->sectionSize(i), maxWidth), LeastWidth(i));
        if (width != header->sectionSize(i))
            header->resizeSection(i, width);
    }
}

void TGridController::SetColumnWidth(int column, int width)
{
    QHeaderView *header = grid_->horizontalHeader();
    if (column >= 0 && column < header->count())
        header->resizeSection(column, std::max(width, LeastWidth(column)));
}

void TGridController::ApplyLayout(const QStringList &lines)
{
    // While this is set the sectionMoved handler returns at once, so restoring a layout neither
    // emits ColumnMoved nor marks a drag that would swallow the next title click.
    arranging_ = true;
    ApplyGridLayout(grid_, ds_->Active() ? ds_->FieldNames() : QStringList(), lines);
    arranging_ = false;
}

void TGridController::SetBoldFields(const QStringList &fields) { model_->SetBold(fields); }

QStringList TGridController::BoldFields() const { return model_->Bold(); }

void TGridController::BuildGridMenu(const QList<TSortEntry> &menuSort, int sortColumnIndex)
{
    // Clearing comes before the sorting test, so a grid without sorting starts from an empty menu
    // instead of keeping old entries.
    menu_->clear();
    if (!SortingOn || !MenuSortingOn)
        return;
    struct Sub {
        TSortCommand command;
        const char *caption;
        bool adds;
    };
    const Sub subs[] = {{TSortCommand::SortAscending, "Sort Ascending", false},
                        {TSortCommand::SortDescending, "Sort Descending", false},
                        {TSortCommand::AddSortAscending, "Add Sort Ascending", true},
                        {TSortCommand::AddSortDescending, "Add Sort Descending", true}};
    for (const Sub &sub : subs) {
        QMenu *m = menu_->addMenu(QString::fromLatin1(sub.caption));
        for (int column : ColumnsInDisplayOrder()) {
            if (IsMemoColumn(column))
                continue;
            const QString field = FieldOf(column);
            if (field.isEmpty())
                continue;
            if (sub.adds) {
                bool listed = false;
                for (const TSortEntry &e : menuSort)
                    listed = listed || e.Field.compare(field, Qt::CaseInsensitive) == 0;
                // With an empty menu sort list the column sorted at present counts as the listed
                // one, since adding it to its own sort would have no effect; once the list has
                // entries, only they decide.
                if (listed || (menuSort.isEmpty() && column == sortColumnIndex))
                    continue;
            }
            QAction *a = m->addAction(field);
            const TSortCommand command = sub.command;
            // Command and column are captured by value because both are loop locals, gone by the
            // time an entry is chosen.
            connect(a, &QAction::triggered, this, [this, command, column] { emit SortCommandChosen(command, column); });
        }
    }
}

void TGridController::ScrollScreen(int direction, bool keepSelection)
{
    if (!ds_->Active() || ds_->IsEmpty())
        return;
    const int rowHeight = std::max(1, grid_->verticalHeader()->defaultSectionSize());
    // Only whole rows count: a viewport 410 high with rows of 20 gives 20, so Prior from record 50
    // goes to 30. The lower bounds of 1 prevent a division by zero and a step of no rows in a very
    // low grid.
    const int screen = std::max(1, grid_->viewport()->height() / rowHeight);
    if (keepSelection)
        MoveKeepingSelection(ds_->RecNo() + direction * screen);
    else
        ds_->SetRecNo(ds_->RecNo() + direction * screen);
}

void TGridController::MoveKeepingSelection(int recNo)
{
    if (!ds_->Active() || ds_->IsEmpty())
        return;
    // Record 130 of 100 is held at row 99, and 0 or less at row 0. The empty test above is needed,
    // since clamp requires an upper bound not below 1.
    const int row = std::clamp(recNo, 1, ds_->RecordCount()) - 1;
    // The view moves the dataset's cursor after it (the model's binding); NoUpdate leaves the
    // selection as it is.
    grid_->selectionModel()->setCurrentIndex(model_->index(row, std::max(0, grid_->currentIndex().column())),
                                             QItemSelectionModel::NoUpdate);
}

// Does nothing in a grid that selects single rows, where there is no wider selection to reduce.
void TGridController::ClearSelection()
{
    if (grid_->selectionMode() != QAbstractItemView::ExtendedSelection || !ds_->Active() || ds_->IsEmpty())
        return;
    const QModelIndex current = model_->index(ds_->RecNo() - 1, std::max(0, grid_->currentIndex().column()));
    grid_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Empty only for a closed or empty dataset; otherwise there is at least one row, as the current
// one stands in when nothing is selected. A single entry therefore does not prove that the user
// selected it.
QList<int> TGridController::SelectedRows() const
{
    QList<int> rows;
    if (!ds_->Active() || ds_->IsEmpty())
        return rows;
    if (grid_->selectionMode() == QAbstractItemView::ExtendedSelection)
        for (const QModelIndex &index : grid_->selectionModel()->selectedRows())
            if (index.row() >= 0 && index.row() < ds_->RecordCount())
                rows << index.row();
    if (rows.isEmpty())
        rows << ds_->RecNo() - 1;
    // The selection model returns rows in the order of its ranges, not by number, so the ascending
    // order has to be made here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TGridController::MoveColumn(int column, int toPosition)
{
    QHeaderView *header = grid_->horizontalHeader();
    if (column < 0 || column >= header->count() || toPosition < 0 || toPosition >= header->count())
        return;
    arranging_ = true;
    // moveSection takes display positions, hence the translation of column. With the display order
    // 2, 0, 1, moving column 1 to position 0 moves position 2 and gives 1, 2, 0.
    header->moveSection(header->visualIndex(column), toPosition);
    arranging_ = false;
}
