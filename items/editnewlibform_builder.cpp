// The item editor's control builder: the layout file, one label and value control per column,
// page after page, the refill after the editor moved to another row, and resizing.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <algorithm>

#include "core/files/layoutfile.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/datamodule/dropdownlist.h"
#include "core/files/folders.h"
#include "core/values/names.h"
#include "core/files/textfile.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/fieldcontrols.h"
#include "items/editnewlibform.h"
#include "items/model/itemlayoutfile.h"

namespace {

// Turns the columns named by a layout file into labels and value controls on tab pages, and moves
// values between those controls and the rows. ReadLayoutFile() has to run first, as
// BuildControls() walks the lists it fills; the main row is then built before the copy, because
// both share the page, position and divider counters. EditLst and EditCols grow together, so that
// one index gives a control and its row and column. Refilling, finding a control by name and
// saving all rest on that pairing.
constexpr int kLabelWidth = 150; // the value controls start 150 pixels right of the names
constexpr int kRowHeight = 28;
constexpr int kMemoHeight = 100;
constexpr int kNarrowWidth = 100; // date pickers and numeric edits
constexpr int kControlHeight = 24;

// An empty first name matches nothing, so a column setting left blank claims no control.
bool SameName(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsMemoColumn(ClientDataSet *ds, const QString &name)
{
    const int i = ds->FieldIndex(name);
    return i >= 0 && ds->Def(i).kind == FieldKind::Memo;
}

// A box takes no more than its column holds, so that what "saved" reports is what was typed. (A
// title is still shortened to what is stored of it whole, with "...".)
void LimitToStoredLength(QWidget *box, const ClientDataSet *ds, const FieldDef &def)
{
    const auto *cb = qobject_cast<const QComboBox *>(box);
    // Only free text is limited: fixed-list combo boxes, date pickers and numeric edits are left
    // alone, and labels and memos pass neither cast.
    const bool text = (cb && cb->isEditable() && !qobject_cast<const TDatePicker *>(box)) ||
                      (qobject_cast<const QLineEdit *>(box) && !IsNumericEdit(box));
    if (text && ds->Connection() && !def.table.isEmpty() && !def.origin.isEmpty())
        LimitToColumn(box, *ds->Connection(), def.table, def.origin);
}

} // namespace

void TEditNewLibForm::ReadLayoutFile()
{
    // Cleared before the early returns, so that a closed dataset or an absent file leaves no
    // columns of an earlier layout.
    DataFields.clear();
    CopyDataFields.clear();
    Tabs.clear();
    TabLimits.clear();
    if (!ADataset || !ADataset->Active())
        return;
    const QString file = FindLayoutFile(DbDir, DbName);
    if (file.isEmpty())
        return;
    const bool hasCopy = ACopyDataset && ACopyDataset->Active();
    const TItemLayout read = ReadItemLayout(ReadTextLines(file), ADataset->FieldNames(), hasCopy,
                                              hasCopy ? ACopyDataset->FieldNames() : QStringList());
    DataFields = read.DataFields;
    CopyDataFields = read.CopyDataFields;
    Tabs = read.Tabs;
    TabLimits = read.TabLimits;
    if (!Tabs.isEmpty())
        PageControl1->setTabText(0, Tabs.first());
}

// Lays out the columns of one row. A page that must follow a column is opened only when the
// next control needs it, so that no page stays empty.
void TEditNewLibForm::BuildControls(bool copy)
{
    ClientDataSet *ds = copy ? ACopyDataset : ADataset;
    if (!ds || !ds->Active())
        return;
    const QStringList &names = copy ? CopyDataFields : DataFields;
    // Divider positions count through both rows: with 20 main columns, the copy's third column (i
    // = 2) is position 22.
    const int offset = copy ? int(DataFields.size()) : 0;
    if (copy) {
        // The copy's fields begin on a page of their own.
        SuffixOn = true;
        if (PageHasControls)
            PagePending = true;
    }
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        const int column = ds->FieldIndex(name);
        // Has to come before content is taken, since it may add a page and reset LeftPos and
        // TopPos.
        OpenPendingPage();
        QWidget *content = ScrollBoxes.last()->widget();
        const int p = offset + i;
        // The cursor moves on only when its divider is placed, so DividerLst must be in ascending
        // order with one entry per position; an entry passed over would hold back those after it.
        if (DividerCursor < DividerLst.size() && DividerLst.at(DividerCursor).first == p) {
            auto *divider = new QLabel("=== " + DividerLst.at(DividerCursor).second + " ===", content);
            divider->setObjectName("Divider" + QString::number(DividerCursor + 1));
            // A label otherwise guesses whether its text is rich text, and tags in a caption would
            // vanish from view.
            divider->setTextFormat(Qt::PlainText);
            divider->move(4, TopPos + 4);
            divider->adjustSize();
            divider->show();
            DividerLabels << divider;
            TopPos += kRowHeight;
            ++DividerCursor;
        }
        auto *label = new QLabel(name, content);
        label->setObjectName("Label_" + name);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(LeftPos, TopPos + 4, kLabelWidth - 4, 20);
        label->show();

        int height = kRowHeight;
        QWidget *control = MakeValueControl(ds, column, copy, height);
        control->setObjectName((copy ? "CopyEd_" : "Ed_") + name);
        control->move(LeftPos + kLabelWidth, TopPos);
        control->show();
        ShowControlValue(control, ds, name);
        AssignRoles(control, name, copy);
        LimitToStoredLength(control, ds, ds->Def(column));
        EditLst << control;
        EditCols << EditColumn{copy, name};
        PageHasControls = true;
        TopPos += height;
        content->resize(std::max(content->width(), LeftPos + kLabelWidth + ValueWidth + 8), TopPos + 8);

        // Where the next page begins.
        const bool last = i == names.size() - 1;
        // Looks one column ahead, counting 68 for a memo and 28 for another row. With TopPos 344
        // and PageHeight 400, a plain row gives 344 + 28 + 16 = 388 and stays; a memo gives 428
        // and starts a new page.
        const int nextBottom = TopPos + (!last && IsMemoColumn(ds, names.at(i + 1)) ? 68 : kRowHeight);
        if (!copy && SameName(LastLibField, name)) {
            ForcedBreak = true;
            SuffixOn = true;
        }
        // A named page other than the last ends at its limit, which is a dataset column index and
        // not a place in names. With -1 the height or ForcedBreak decides; ForcedBreak stays set
        // until a page ends.
        const int limit = !TabLimits.isEmpty() && PageIndex < Tabs.size() - 1 ? TabLimits.at(PageIndex) : -1;
        const bool newPage =
            limit >= 0 ? column == limit : ForcedBreak || (!last && nextBottom + 16 >= PageHeight);
        if (newPage) {
            PagePending = true;
            ForcedBreak = false;
        }
    }
}

// The first test that fits picks the control, so their order matters: a read-only memo becomes a
// label, and a date column with a drop-down list becomes a combo box. height returns the room the
// row takes, 28 or, for a memo, 108.
QWidget *TEditNewLibForm::MakeValueControl(ClientDataSet *ds, int column, bool copy, int &height)
{
    const FieldDef &def = ds->Def(column);
    QWidget *content = ScrollBoxes.last()->widget();
    TDropDownListClass *lists = copy ? CopyDropDownLists : DropDownLists;
    height = kRowHeight;

    for (const QString &readOnly : std::as_const(ReadOnlyFields)) {
        if (SameName(readOnly, def.name)) {
            // WriteControls() skips labels, so a read-only column is not written from its control.
            auto *l = new QLabel(content);
            l->setTextFormat(Qt::PlainText);
            l->resize(ValueWidth, kControlHeight);
            return l;
        }
    }
    if (def.kind == FieldKind::Memo) {
        auto *m = new QPlainTextEdit(content);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->resize(ValueWidth, kMemoHeight);
        height = kMemoHeight + 8;
        return m;
    }
    if (lists && lists->IsDropdown(column)) {
        auto *cb = new QComboBox(content);
        // A mode other than 0 lets the user type a value outside the list. NoInsert keeps that
        // text out of the box's own items; WriteControls() hands it to the drop-down lists on
        // saving.
        cb->setEditable(lists->DropdownMode(column) != 0);
        cb->setInsertPolicy(QComboBox::NoInsert);
        QStringList items;
        lists->GetListItems(column, items);
        FillSortedCombo(cb, items);
        cb->resize(ValueWidth, kControlHeight);
        return cb;
    }
    if (def.kind == FieldKind::Date) {
        auto *dp = new TDatePicker(content);
        dp->SetStartBlank(true);
        dp->resize(std::max(kNarrowWidth, dp->minimumSizeHint().width()), kControlHeight);
        return dp;
    }
    auto *e = new QLineEdit(content);
    if (IsNumericKind(def.kind)) {
        MakeNumericEdit(e);
        e->resize(kNarrowWidth, kControlHeight);
    } else {
        e->resize(ValueWidth, kControlHeight);
    }
    return e;
}

// The edits that saving and the buttons look for: the barcode, the title and the copy's links.
void TEditNewLibForm::AssignRoles(QWidget *control, const QString &name, bool copy)
{
    auto *e = qobject_cast<QLineEdit *>(control);
    if (!e || !DM)
        return;
    // A later match replaces an earlier one, so the copy's barcode edit, built after the main
    // row's, is the one kept. The barcode buttons turn to the page noted here.
    if (SameName(name, DM->ItemBarcodeField) && (copy || IsLibDb || DbName == names::Items)) {
        BarcodeEd = e;
        BarcodePg = PageIndex;
    }
    // The link buttons are shown only once an edit exists for them; a library's main row is passed
    // over.
    if (copy || !IsLibDb) {
        if (SameName(name, DM->GetFldName(names::Items, "LINK1"))) {
            Link1Ed = e;
            Link1Btn->show();
            Link1Btn2->show();
        } else if (SameName(name, DM->GetFldName(names::Items, "LINK2"))) {
            Link2Ed = e;
            Link2Btn->show();
            Link2Btn2->show();
        }
    }
    if (SameName(name, DM->LibTitleField))
        TitleEd = e;
}

void TEditNewLibForm::OpenPendingPage()
{
    if (!PagePending)
        return;
    PagePending = false;
    // Raised first, as the name and caption use it: going from 0 to 1 gives "ScrollBox2" and
    // Tabs.at(1), or "Page 2" when there is no second tab name.
    ++PageIndex;
    auto *box = new QScrollArea;
    box->setObjectName("ScrollBox" + QString::number(PageIndex + 1));
    // The scroll area owns this widget but does not resize it; BuildControls() and FormResize()
    // set its size.
    box->setWidget(new QWidget);
    // The controls follow the page's width; only a long page scrolls.
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageControl1->addTab(box, PageCaption());
    ScrollBoxes << box;
    LeftPos = 8;
    TopPos = 8;
    PageHasControls = false;
}

QString TEditNewLibForm::PageCaption() const
{
    QString caption = PageIndex < Tabs.size() ? Tabs.at(PageIndex) : "Page " + QString::number(PageIndex + 1);
    if (SuffixOn && !LastLibFieldText.isEmpty())
        caption += " - " + LastLibFieldText;
    return caption;
}

// ---- values of the controls --------------------------------------------------------------------

void TEditNewLibForm::ShowControlValue(QWidget *w, ClientDataSet *ds, const QString &column)
{
    Field f;
    if (ds && ds->Active())
        f = ds->FindField(column);
    if (auto *dp = qobject_cast<TDatePicker *>(w)) {
        // A null or absent date is cleared explicitly, or the date of the row shown before would
        // stay.
        if (f.IsValid() && !f.IsNull())
            dp->SetDate(f.AsDate());
        else
            dp->ClearDate();
        return;
    }
    SetFieldControlText(w, f.IsValid() ? f.AsString() : QString());
}

void TEditNewLibForm::RefillControls()
{
    for (int i = 0; i < EditLst.size(); ++i) {
        const EditColumn &c = EditCols.at(i);
        // The dataset is chosen anew for each control, since ReadGridRow() may have pointed
        // ADataset and ACopyDataset elsewhere.
        ShowControlValue(EditLst.at(i), c.copy ? ACopyDataset : ADataset, c.name);
    }
    // Taken once every control is filled, so it holds the texts before any typing; Save() renews
    // it after a successful save.
    FilledTexts = FieldControlTexts(EditLst);
}

QWidget *TEditNewLibForm::ControlOf(const QString &column) const
{
    // Main columns come first in the list, so a name both rows have finds the main row's.
    for (int i = 0; i < EditCols.size(); ++i) {
        if (SameName(EditCols.at(i).name, column))
            return EditLst.at(i);
    }
    return nullptr;
}

QString TEditNewLibForm::GetFieldText(const QString &column) const
{
    const QWidget *w = ControlOf(column);
    return w ? FieldControlText(w) : QString();
}

// Changes the control alone; the row takes the text when WriteControls() runs. False means that no
// control shows the column.
bool TEditNewLibForm::SetFieldText(const QString &column, const QString &text)
{
    QWidget *w = ControlOf(column);
    if (!w)
        return false;
    SetFieldControlText(w, text);
    return true;
}

void TEditNewLibForm::FormResize()
{
    // A tab width of 792 gives controls of 600 and, below, a page of 8 + 150 + 600 + 8 = 766.
    // Heights are kept, so no row has to move.
    const int width = PageControl1->width() - 192;
    for (QWidget *w : std::as_const(EditLst)) {
        if (qobject_cast<TDatePicker *>(w) || IsNumericEdit(w))
            continue;
        w->resize(width, w->height());
    }
    for (QScrollArea *box : std::as_const(ScrollBoxes)) {
        QWidget *content = box->widget();
        content->resize(8 + kLabelWidth + width + 8, content->height());
    }
}
