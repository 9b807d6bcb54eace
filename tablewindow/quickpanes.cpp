/*
 * Lets the user edit the current row, duplicate it or enter a new one beside the grid, in panels
 * laid out from the table's own columns. Create makes the controls; the panels get their fields
 * later, at the first page shown or the first row filled. Rows pass through the shared
 * ClientDataSet3, and building the panels reads into it too, so building has to come before
 * reading a row. FillQuickEdit copies a row into the edit panel and the marker box, and
 * BitBtn20Click reads that row again by key and writes the changes back. A save that reaches the
 * database is followed by a reload of the page.
 */
#include "tablewindow/quickpanes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/widgets/dbeditgrid.h"
#include "tablewindow/recordtools.h"
#include "tablewindow/rowaccess.h"
#include "tablewindow/tablewindow.h"

namespace {

// Controls are made on the window, so that a window without the tab keeps them out of sight.
QPushButton *PaneButton(QWidget *owner, const QString &name, const QString &caption, const QString &hint = {})
{
    auto *b = new QPushButton(caption, owner);
    b->setObjectName(name);
    // In a QDialog push buttons are auto-default, and Enter typed in a field could then press one.
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QScrollArea *PanelBox(QWidget *owner, const QString &name)
{
    auto *box = new QScrollArea(owner);
    box->setObjectName(name);
    // The panel inside follows the width of the box; without this it would keep its own size when
    // the pane is resized.
    box->setWidgetResizable(true);
    return box;
}

} // namespace

TQuickPanes::TQuickPanes(TTableWindow &window) : TTableModule(window) {}

// Makes all controls whether or not the window has the tabs, so the other methods can use the
// pointers without a null check. The panels get their settings here but no fields: those need the
// table's columns, which BuildPanels supplies.
void TQuickPanes::Create()
{
    EditDbEdit = new TDbEditGrid(&W);
    AddDbEdit = new TDbEditGrid(&W);
    for (TDbEditGrid *panel : {EditDbEdit, AddDbEdit}) {
        panel->FirstFieldNdx = W.Settings.FirstFieldNdx;
        panel->DropDownLists = W.Settings.DropDownLists;
        if (!W.Settings.DividerText.isEmpty())
            panel->AddDivider(W.Settings.DividerText, W.Settings.DividerField);
    }

    EditScrollBox = PanelBox(&W, QStringLiteral("EditScrollBox"));
    BitBtn20 = PaneButton(&W, QStringLiteral("BitBtn20"), QStringLiteral("Save"));
    BitBtn17 = PaneButton(&W, QStringLiteral("BitBtn17"), QStringLiteral("Add Copy"), QStringLiteral("Duplicate the selected Item"));
    // The scroll box has stretch 1 and takes the spare height, which leaves the place for a
    // window's own controls at the bottom. Without the tab editPlace_ stays null, and
    // QuickEditPlace returns that.
    if (QVBoxLayout *tab = W.SideTabLayout(QLatin1String(tabkeys::QuickEdit))) {
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(BitBtn20);
        buttons->addWidget(BitBtn17);
        buttons->addStretch();
        tab->addLayout(buttons);
        tab->addWidget(EditScrollBox, 1);
        editPlace_ = new QVBoxLayout;
        tab->addLayout(editPlace_);
    } else {
        // The controls are children of the window and in no layout, so they would appear over its
        // other contents when it is shown.
        for (QWidget *w : std::initializer_list<QWidget *>{EditScrollBox, BitBtn20, BitBtn17})
            w->hide();
    }

    AddScrollBox = PanelBox(&W, QStringLiteral("AddScrollBox"));
    BitBtn22 = PaneButton(&W, QStringLiteral("BitBtn22"), QStringLiteral("Save New"));
    if (QVBoxLayout *tab = W.SideTabLayout(QLatin1String(tabkeys::QuickAdd))) {
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(BitBtn22);
        buttons->addStretch();
        tab->addLayout(buttons);
        tab->addWidget(AddScrollBox, 1);
        addPlace_ = new QVBoxLayout;
        tab->addLayout(addPlace_);
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{AddScrollBox, BitBtn22})
            w->hide();
    }

    PrintMarkerCB = new QCheckBox(QStringLiteral("Print Marker"), &W);
    PrintMarkerCB->setObjectName(QStringLiteral("PrintMarkerCB"));
    if (QBoxLayout *info = W.Place(TPlace::SideMiscInfo))
        info->addWidget(PrintMarkerCB);
    else
        PrintMarkerCB->hide();

    // The right pane may be narrowed below the buttons' natural widths; they shrink with it.
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtn20, BitBtn17, BitBtn22, PrintMarkerCB})
        w->setMinimumWidth(16);

    // The window is the context of these connections, so they end with it. The lambdas hold this
    // module, which therefore has to exist as long as the window can deliver a click.
    QObject::connect(BitBtn20, &QPushButton::clicked, &W, [this] { BitBtn20Click(); });
    QObject::connect(BitBtn17, &QPushButton::clicked, &W, [this] { BitBtn17Click(); });
    QObject::connect(BitBtn22, &QPushButton::clicked, &W, [this] { BitBtn22Click(); });
    // Only the user's tick saves: the panel's fill sets the box without the clicked signal.
    QObject::connect(PrintMarkerCB, &QCheckBox::clicked, &W, [this] { BitBtn20Click(); });
}

// Translates a dataset column into a panel row, since the panels leave out the columns before
// FirstFieldNdx. With FirstFieldNdx 1, column 4 is panel row 3 and column 0 gives -1.
int TQuickPanes::PanelRow(int column) const
{
    const int first = W.Settings.FirstFieldNdx;
    if (column < first)
        return -1;
    return column - first;
}

// Builds the panels once and returns at once on later calls. The first call replaces whatever
// ClientDataSet3 held with an empty result, so a caller that needs a row there must read it after
// this call, not before.
void TQuickPanes::InitQuickPanes()
{
    if (built_)
        return;
    ClientDataSet &row = DM->ClientDataSet3;
    // The table's columns without a row: the panels are built empty.
    ReadNoRow(&TDM::ExecQuery3, W.Settings);
    BuildPanels(row);

    // The grid's current row goes into "Quick Edit" at once; the side panes read it again later.
    ClientDataSet &grid = W.GridData();
    if (!grid.Active() || grid.IsEmpty())
        return;
    // The columns come from the table and the values from the grid, matched by name. A column the
    // grid's query does not carry is skipped here and gets its value when FillQuickEdit reads the
    // full row.
    for (int column = W.Settings.FirstFieldNdx; column < row.FieldCount(); ++column) {
        const QString name = row.Def(column).name;
        if (name.compare(W.Settings.KeyField, Qt::CaseInsensitive) == 0)
            continue;
        const Field value = grid.FindField(name);
        if (value.IsValid())
            EditDbEdit->ShowText(PanelRow(column), value.AsString());
    }
}

// Needs only the column definitions, so the dataset may be empty or hold a row. The read-only
// columns are marked before Init, and by dataset column, not by the panel row that ShowText and
// GetText take. Setting built_ last is what makes InitQuickPanes and FillQuickEdit leave the
// panels alone from then on.
void TQuickPanes::BuildPanels(ClientDataSet &columns)
{
    for (const QString &name : ReadOnlyColumns)
        if (const int column = columns.FieldIndex(name); column >= 0)
            for (TDbEditGrid *panel : {EditDbEdit, AddDbEdit})
                panel->SetReadOnly(column);
    EditDbEdit->Init(&columns, EditScrollBox);
    AddDbEdit->Init(&columns, AddScrollBox);
    AddDbEdit->ClearAll();
    built_ = true;
}

void TQuickPanes::Show()
{
    // The option is read here and not in Create, so a window can still set it after the controls
    // are made.
    if (!AddCopyButton)
        BitBtn17->hide();
}

void TQuickPanes::PageShown() { InitQuickPanes(); }

// Fills the pane from the row already in ClientDataSet3, which saves a second query, and leaves
// recordRead_ set so that the RowMoved that follows does not fill it again. RowMoved clears the
// flag, so it covers one move only: a later move without a RecordRead before it reads the row
// itself.
void TQuickPanes::RecordRead(bool hasRecord)
{
    recordRead_ = true;
    if (hasRecord)
        FillQuickEdit(&DM->ClientDataSet3);
    else
        EmptyQuickEdit();
}

void TQuickPanes::RowMoved(bool hasRow)
{
    // The record view reads the row for both when the window has one and it came first.
    if (std::exchange(recordRead_, false))
        return;
    if (!hasRow) {
        EmptyQuickEdit();
        return;
    }
    FillQuickEdit();
}

// Before the panels are built there are no fields to clear, so only the marker box is reset.
void TQuickPanes::EmptyQuickEdit()
{
    PrintMarkerCB->setChecked(false);
    if (built_)
        EditDbEdit->ClearAll();
}

// Shows one row in the edit panel and the marker box. The grid's current key decides first:
// without one the pane is emptied even if a row was passed in. With no row passed, the row is read
// by that key, and a row deleted meanwhile comes back as an empty result and empties the pane too.
void TQuickPanes::FillQuickEdit(ClientDataSet *row)
{
    const QString key = W.CurrentKey();
    if (key.isEmpty()) {
        EmptyQuickEdit();
        return;
    }
    if (!row) {
        // Has to run before the read below: on its first call it loads an empty result into the
        // same dataset and would wipe the row.
        InitQuickPanes();
        ReadRowByKey(&TDM::ExecQuery3, W.Settings, key);
        row = &DM->ClientDataSet3;
    }
    if (!row->Active() || row->IsEmpty()) {
        EmptyQuickEdit();
        return;
    }
    // A row read by the record view before the panels exist builds them: reading the table's
    // columns again would put another result into its dataset.
    if (!built_)
        BuildPanels(*row);
    for (int column = W.Settings.FirstFieldNdx; column < row->FieldCount(); ++column) {
        const QString name = row->Def(column).name;
        if (name.compare(W.Settings.KeyField, Qt::CaseInsensitive) == 0)
            continue;
        const QString text = row->Fields(column).AsString();
        EditDbEdit->ShowText(PanelRow(column), text);
        // Only the text "Y" ticks the box; an empty value or other text clears it.
        if (name.compare(QLatin1String(PrintMarkerField), Qt::CaseInsensitive) == 0)
            PrintMarkerCB->setChecked(text == QLatin1String("Y"));
    }
}

// "Save New" is left out because it writes a new row and needs no current one. The casts give the
// braced list one common type, which the loop needs.
void TQuickPanes::EnableRecordButtons(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(BitBtn20), static_cast<QWidget *>(BitBtn17),
                       static_cast<QWidget *>(PrintMarkerCB)})
        w->setEnabled(enabled);
}

void TQuickPanes::SaveFailed(const QString &key)
{
    W.SetStatus(QStringLiteral("ERROR! Item changes could not be saved."));
    DM->AddToLog(QStringLiteral("Change Item"), W.Settings.TableName, QStringLiteral("error, ID: ") + key);
}

// Serves both "Save" and a tick of the marker box, so a tick also writes the panel's other pending
// changes. The row is read again by key and only the changed columns are set on that fresh copy.
// If the row is gone, nothing is written and the save counts as failed.
void TQuickPanes::BitBtn20Click()
{
    const QString key = W.CurrentKey();
    if (key.isEmpty())
        return;
    InitQuickPanes();
    ClientDataSet &row = DM->ClientDataSet3;
    ReadRowByKey(&TDM::ExecQuery3, W.Settings, key);

    bool saved = false;
    if (!row.IsEmpty()) {
        row.Edit();
        try {
            for (int column = W.Settings.FirstFieldNdx; column < row.FieldCount(); ++column) {
                const QString name = row.Def(column).name;
                Field field = row.Fields(column);
                // The marker is tested before the read-only list, so it is written from its box
                // even when its column is listed there. It is stored as "Y" or as empty text, the
                // same form FillQuickEdit reads.
                if (name.compare(QLatin1String(PrintMarkerField), Qt::CaseInsensitive) == 0)
                    field.SetAsString(PrintMarkerCB->isChecked() ? QStringLiteral("Y") : QString());
                // Only what the user changed since the panel was filled: a column written
                // meanwhile by another window or workstation keeps its value.
                else if (name.compare(W.Settings.KeyField, Qt::CaseInsensitive) == 0 ||
                         ReadOnlyColumns.contains(name, Qt::CaseInsensitive) || !EditDbEdit->Changed(PanelRow(column)))
                    continue;
                else if (ChecksTitle && name.compare(W.Settings.TitleField, Qt::CaseInsensitive) == 0)
                    field.SetAsString(CutTitle(EditDbEdit->GetText(PanelRow(column))));
                else
                    field.SetAsString(EditDbEdit->GetText(PanelRow(column)));
            }
        } catch (const DbError &e) {
            // A value its column does not take: nothing is saved.
            row.Cancel();
            // Returning here skips the page reload below, so the panel still holds what the user
            // typed.
            ShowError(e.Message());
            return;
        }
        // The test looks at the row after the changes, not at the panel. A title that was already
        // empty in the table therefore also stops the save, even when only the marker was ticked.
        const Field title = row.FindField(W.Settings.TitleField);
        if (ChecksTitle && title.IsValid() && title.AsString().isEmpty()) {
            row.Cancel();
            ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! The TITLE field cannot be empty."));
            return;
        }
        try {
            row.Post();
            saved = row.ApplyUpdates(0) == 0;
        } catch (const DbError &) {
            saved = false;
        }
    }
    if (saved) {
        W.SetStatus(QStringLiteral("Item Changes saved."));
        DM->AddToLog(QStringLiteral("Change Item"), W.Settings.TableName, QStringLiteral("ID: ") + key);
    } else {
        SaveFailed(key);
    }

    // Runs after a failed save as well, so the grid shows what the table really holds. LocateKey
    // brings the same row back, and the barcode panel is refreshed because the title or barcode it
    // shows may have been edited.
    W.DisplayPageAgain();
    W.LocateKey(key);
    if (auto *tools = W.Module<TRecordTools>())
        tools->ShowBarcodePanel();
}

// Copies the stored row, not the panel, so unsaved typing in "Quick Edit" is not part of the copy.
// The title from the grid serves only the log note.
void TQuickPanes::BitBtn17Click()
{
    const QString key = W.CurrentKey();
    if (key.isEmpty())
        return;
    const Field titleField = W.GridData().FindField(W.Settings.TitleField);
    const QString title = titleField.IsValid() ? titleField.AsString() : QString();

    ClientDataSet &source = DM->ClientDataSet3;
    ClientDataSet &copy = DM->TmpClientDataSet;
    // The row is read twice, into two datasets: one stays on the original while the other, with
    // the same columns, takes the appended copy.
    ReadRowByKey(&TDM::ExecQuery3, W.Settings, key);
    ReadRowByKey(&TDM::ExecQueryTmp, W.Settings, key);
    bool added = false;
    if (!source.IsEmpty()) {
        try {
            copy.Append();
            // Columns are paired by position. The key is copied with the rest and must be
            // overwritten afterwards, or the insert would carry the original's key.
            for (int column = 0; column < source.FieldCount() && column < copy.FieldCount(); ++column)
                copy.Fields(column).SetValue(source.Fields(column).Value());
            // Key 0: the table's trigger gives the new row its key.
            copy.FieldByName(W.Settings.KeyField).SetAsInteger(0);
            copy.Post();
            added = copy.ApplyUpdates(0) == 0;
        } catch (const DbError &) {
            added = false;
        }
    }
    if (added) {
        W.SetStatus(QStringLiteral("Copy added."));
        DM->AddToLog(QStringLiteral("Add Copy"), W.Settings.TableName, QStringLiteral("TITLE: ") + title);
    } else {
        W.SetStatus(QStringLiteral("ERROR! Copy could not be added."));
        DM->AddToLog(QStringLiteral("Add Copy"), W.Settings.TableName, QStringLiteral("error"));
    }
    source.Close();
    copy.Close();
    W.DisplayPageAgain();
    // The original becomes current again, not the copy.
    W.LocateKey(key);
}

// Checks the title, asks about a duplicate, then fills and posts a new row. The question comes
// before Append, so a No leaves no half-made row in ClientDataSet3. A table without the title
// column skips both title checks.
bool TQuickPanes::SaveQuickAdd()
{
    InitQuickPanes();
    ClientDataSet &row = DM->ClientDataSet3;
    const TTableSettings &s = W.Settings;
    // The panel was built from the table's columns; its rows follow them by position.
    ReadNoRow(&TDM::ExecQuery3, s);
    const int titleColumn = row.FieldIndex(s.TitleField);
    // The title is cut before the search, so the duplicate check uses the same text that will be
    // stored.
    const QString title = titleColumn >= 0 ? CutTitle(AddDbEdit->GetText(PanelRow(titleColumn))) : QString();

    ClientDataSet &same = DM->TmpClientDataSet;
    if (titleColumn >= 0) {
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(s.TableName, s.TitleField), {title});
        const bool exists = !same.IsEmpty();
        same.Close();
        if (exists && ShowMessage(MsgKind::Confirmation, QStringLiteral("Item already exists! Do you still want to add it?"),
                                  MbYes | MbNo) != MbYes)
            return false;
    }

    row.Append();
    for (int column = s.FirstFieldNdx; column < row.FieldCount(); ++column) {
        if (row.Def(column).name.compare(s.KeyField, Qt::CaseInsensitive) == 0)
            continue;
        const QString text = column == titleColumn ? title : AddDbEdit->GetText(PanelRow(column));
        // The try block is inside the loop, so one refused value does not keep the remaining
        // columns from being filled.
        try {
            row.Fields(column).SetAsString(text);
        } catch (const DbError &) {
            // A value its column does not take is left out of the new row.
        }
    }
    if (titleColumn >= 0 && row.Fields(titleColumn).AsString().isEmpty()) {
        row.Cancel();
        ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! The TITLE field cannot be empty."));
        return false;
    }

    bool added = false;
    try {
        // Key -1: the table's trigger gives the new row its key.
        row.FieldByName(s.KeyField).SetAsInteger(-1);
        row.Post();
        added = row.ApplyUpdates(0) == 0;
    } catch (const DbError &) {
        added = false;
    }
    if (!added) {
        // Two kinds of leftovers are possible: a row still being edited when setting the key or
        // Post threw, and a posted row that the database refused. Cancel drops the first and
        // CancelUpdates the second.
        if (row.GetState() != ClientDataSet::State::Browse)
            row.Cancel();
        row.CancelUpdates();
        const QString text = QStringLiteral("ERROR! New item could not be added.");
        W.SetStatus(text);
        DM->AddToLog(QStringLiteral("Add Record"), s.TableName, QStringLiteral("errors"));
        ShowError(text);
        return false;
    }
    W.SetStatus(QStringLiteral("New item added."));
    DM->AddToLog(QStringLiteral("Add Record"), s.TableName, QStringLiteral("TITLE: ") + title);
    return true;
}

void TQuickPanes::BitBtn22Click()
{
    if (SaveQuickAdd()) {
        W.SetStatus(QStringLiteral("Item Added."));
        // Cleared only after a successful save; otherwise the entries stay in the panel for
        // another try.
        AddDbEdit->ClearAll();
    } else {
        W.SetStatus(QStringLiteral("ERROR! Item could not be added."));
    }
    W.DisplayPageAgain();
}
